#pragma once

// What a screen reader is told of the program's own widgets where Qt's own
// account falls short: a clickable label (a colour swatch, the About box's
// counter) is a button with a press action, and stays out of the Tab order as
// it was designed; a window made of a plain widget (the help window) is a
// window, not a filler; a row of options is a group named as a frame is; a
// status line is a notification, which a reader speaks as it changes. The start-up installs it once, before any window.
void installAccessibility();
