#pragma once

#include "xdriver.h"

#include <QFont>
#include <QSize>
#include <QString>

#include <optional>
#include <string>

// The programs that the benchmarks start, each as a process of its own and
// each with a home of its own, so that nothing of a user's settings, and
// nothing one run leaves, changes the next run.

// The environment of every program started: a fresh home and its folders.
std::vector<std::string> benchEnvironment();

XDriver::Program quorvaneProgram();
XDriver::Program lookalikeProgram();
// quorvane_bare: a window of the size given, or a box that loads or sets the
// file at Return (bench/programs/bare.cpp).
XDriver::Program bareWindowProgram(QSize size);
XDriver::Program bareBoxProgram(const char *mode, QSize size, const QString &file);
// The peers a user might pick instead, Debian's featherpad and mousepad;
// nothing when one is not installed. Given a font, each in a home of its own
// whose settings set that font for its text.
std::optional<XDriver::Program> featherpadProgram(const std::optional<QFont> &font = {});
std::optional<XDriver::Program> mousepadProgram(const std::optional<QFont> &font = {});

// The main window's size, menu bar included, and its boxes' sizes.
QSize mainWindowSize();
QSize sourceBoxSize();
QSize resultBoxSize();
// The face and size in which the source box shows its text.
QFont sourceBoxFont();
