#pragma once
// The login screen's drawn views: LoginView, the screen's background (the
// "Background" picture tiled, a shadow band along the top and a faint
// lightening towards the bottom), and LoginDialogView, the rounded panel
// behind the form (inset 10 points, under a soft black shadow, a light grey
// gradient). Both paint in their own bounds on every redraw.
//
// Threads: the GUI thread only.

#include <QtWidgets/QWidget>

class LoginView : public QWidget {
public:
    explicit LoginView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

class LoginDialogView : public QWidget {
public:
    explicit LoginDialogView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The welcome screen's background: a white to light grey gradient with two
// fine lines 51 and 52 points above the bottom.
class WelcomeViewControllerView : public QWidget {
public:
    explicit WelcomeViewControllerView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
