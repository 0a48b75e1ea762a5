#pragma once

class QScrollBar;

// Draws a scroll bar in the application's Fusion look, pixel for pixel, but
// without the waits that make Fusion's own drawing of a long scroll bar slow;
// see scrollbarstyle.cpp. Under any other application style the bar is left
// as it is.
void useBandedScrollBarStyle(QScrollBar *bar);
