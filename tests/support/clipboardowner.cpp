// A program that owns the X clipboard and goes without answering, as a
// program does that crashes, or is killed, while another asks it for the
// clipboard's data: the requester is never answered.
//
//     quorvane_clipboard_owner at-once|after-targets
//
// at-once: it ends on the first request, whatever is asked.
// after-targets: it answers the first request for the list of targets
// (TARGETS and UTF8_STRING) and ends on the next request.
// It prints "owner" once it owns the clipboard, and ends by itself after 60 s
// should nothing ask.

#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>

namespace {

xcb_atom_t internAtom(xcb_connection_t *connection, const char *name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    if (!reply)
        return XCB_NONE;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

} // namespace

int main(int argc, char *argv[])
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode != "at-once" && mode != "after-targets") {
        std::fprintf(stderr, "usage: %s at-once|after-targets\n", argv[0]);
        return 2;
    }
    int screenNumber = 0;
    xcb_connection_t *connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&screens);
    const xcb_window_t window = xcb_generate_id(connection);
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screens.data->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                      &events);
    const xcb_atom_t clipboard = internAtom(connection, "CLIPBOARD");
    const xcb_atom_t targets = internAtom(connection, "TARGETS");
    const xcb_atom_t utf8 = internAtom(connection, "UTF8_STRING");

    // A real time for the ownership: the time of a property change of our own.
    xcb_change_property(connection, XCB_PROP_MODE_APPEND, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING,
                        8, 0, nullptr);
    xcb_flush(connection);
    xcb_timestamp_t time = XCB_CURRENT_TIME;
    while (xcb_generic_event_t *event = xcb_wait_for_event(connection)) {
        const bool property = (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY;
        if (property)
            time = reinterpret_cast<xcb_property_notify_event_t *>(event)->time;
        std::free(event);
        if (property)
            break;
    }
    xcb_set_selection_owner(connection, window, clipboard, time);
    xcb_get_selection_owner_reply_t *owner = xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, clipboard), nullptr);
    if (!owner || owner->owner != window) {
        std::fprintf(stderr, "could not own the clipboard\n");
        return 1;
    }
    std::free(owner);
    std::printf("owner\n");
    std::fflush(stdout);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    pollfd watched{xcb_get_file_descriptor(connection), POLLIN, 0};
    bool targetsAnswered = false;
    while (std::chrono::steady_clock::now() < deadline) {
        xcb_generic_event_t *event = xcb_poll_for_event(connection);
        if (!event) {
            if (xcb_connection_has_error(connection))
                return 1;
            poll(&watched, 1, 100);
            continue;
        }
        if ((event->response_type & 0x7f) != XCB_SELECTION_REQUEST) {
            std::free(event);
            continue;
        }
        auto *request = reinterpret_cast<xcb_selection_request_event_t *>(event);
        if (mode == "at-once" || targetsAnswered || request->target != targets) {
            // Gone without an answer: the X server drops the ownership.
            std::_Exit(0);
        }
        const xcb_atom_t offered[] = {targets, utf8};
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request->requestor,
                            request->property, XCB_ATOM_ATOM, 32, 2, offered);
        xcb_selection_notify_event_t notify{};
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.time = request->time;
        notify.requestor = request->requestor;
        notify.selection = request->selection;
        notify.target = request->target;
        notify.property = request->property;
        xcb_send_event(connection, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char *>(&notify));
        xcb_flush(connection);
        targetsAnswered = true;
        std::free(event);
    }
    return 0;
}
