#pragma once

#include "faultfs.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <memory>
#include <mutex>
#include <thread>

// A share whose server has stopped answering: the tests' FUSE filesystem
// (faultfs.h) on which every read of one file hangs until answer(). A test
// that might block the window's thread on it arms a watchdog that answers
// after a while, so that the test ends, and fails, rather than hanging for
// good. Answered and unmounted when it goes.
class HungShare
{
public:
    // Mounted below root, hanging on reads of the file hung; null, with why,
    // where there is no FUSE.
    static std::unique_ptr<HungShare> mount(const QString &root, const QString &hung,
                                            QString *why)
    {
        std::unique_ptr<FaultFs> fs =
            FaultFs::start(root, {QStringLiteral("--hang-read=") + hung}, why);
        if (!fs)
            return nullptr;
        return std::unique_ptr<HungShare>(new HungShare(std::move(fs)));
    }

    ~HungShare()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_over = true;
        }
        m_wake.notify_all();
        if (m_watchdog.joinable())
            m_watchdog.join();
    }

    QString path(const QString &name) const { return m_fs->path(name); }
    QString backing(const QString &name) const { return m_fs->backing(name); }

    // The server is back: every read answers from now on.
    void answer() { m_fs->answer(); }

    // Answers by itself after seconds, unless the share goes first.
    void answerAfter(int seconds)
    {
        m_watchdog = std::thread([this, seconds] {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (!m_wake.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_over; })) {
                m_watchdogAnswered = true;
                m_fs->answer();
            }
        });
    }
    // Whether the watchdog had to answer: something waited for the read.
    bool watchdogAnswered() const { return m_watchdogAnswered; }

private:
    explicit HungShare(std::unique_ptr<FaultFs> fs)
        : m_fs(std::move(fs))
    {}

    std::unique_ptr<FaultFs> m_fs;
    std::thread m_watchdog;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_over = false;
    std::atomic<bool> m_watchdogAnswered = false;
};
