#pragma once

#include <QString>

class QWidget;

// Tells the user why a command on the file at path failed, in a warning box
// over the window: the path's lines break after its separators only, so a
// name stays whole ("ホームページ", "my-pages"). path may be empty.
void showFileWarning(QWidget *over, const QString &message, const QString &path);
