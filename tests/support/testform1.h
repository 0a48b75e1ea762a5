#pragma once

#include "app/form1.h"
#include "fakecommondialog.h"

// The main window as the GUI tests drive it: with the dialog double, and an
// end of the program that is counted instead of leaving the test.
class TestForm1 : public Form1
{
public:
    explicit TestForm1(AppState &state)
        : Form1(state, std::make_unique<FakeCommonDialog>())
    {
    }

    FakeCommonDialog &dialog() const { return static_cast<FakeCommonDialog &>(*CommonDialog1); }

    int endCount = 0;

protected:
    void endProgram() override { ++endCount; }
};
