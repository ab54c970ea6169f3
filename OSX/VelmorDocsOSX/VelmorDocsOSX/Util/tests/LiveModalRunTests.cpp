// A dialog, modal or not, hands the activation back to the window it came
// over.

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/LiveModalRun.h"

#include "TestSupport/Qt/QtTestSupport.h"

#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

namespace {

TEST(LiveModalRun, TheWindowUnderTheDialogIsActiveAgainWhenTheDialogEnds)
{
    VelmorTest::qtApplication();
    QWidget window;
    window.resize(300, 200);
    window.show();
    window.activateWindow();
    // Activation arrives through the event loop, so it is awaited. Without this starting point the
    // final check could not show that the activation came back.
    ASSERT_TRUE(VelmorTest::pumpQtUntil([&] { return window.isActiveWindow(); }));

    QDialog dialog(&window);
    bool seenActive = false;
    QTimer closer;
    // The timer fires inside the dialog's own event loop and accepts only once the dialog is
    // active, so the activation has really left the window before it has to return.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (dialog.isVisible() && dialog.isActiveWindow()) {
            seenActive = true;
            dialog.accept();
        }
    });
    closer.start(10);
    EXPECT_EQ(execLiveModal(dialog), QDialog::Accepted);
    closer.stop();
    ASSERT_TRUE(seenActive);
    EXPECT_TRUE(VelmorTest::pumpQtUntil([&] { return window.isActiveWindow(); }))
        << "active now: " << (QApplication::activeWindow() ? "another window" : "none");
}

TEST(LiveModalRun, AModelessDialogHandsTheActivationBackWhenItFinishes)
{
    VelmorTest::qtApplication();
    QWidget window;
    window.resize(300, 200);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(VelmorTest::pumpQtUntil([&] { return window.isActiveWindow(); }));

    QDialog prompt;
    // Called while the window is still active and before the prompt is shown. The prompt has no
    // parent that could name the window to return to.
    returnActivationWhenFinished(prompt);
    prompt.show();
    prompt.activateWindow();
    ASSERT_TRUE(VelmorTest::pumpQtUntil([&] { return prompt.isActiveWindow(); }));
    // Closing a visible QDialog rejects it, which emits finished.
    prompt.close();
    EXPECT_TRUE(VelmorTest::pumpQtUntil([&] { return window.isActiveWindow(); }))
        << "active now: " << (QApplication::activeWindow() ? "another window" : "none");
}

} // namespace
