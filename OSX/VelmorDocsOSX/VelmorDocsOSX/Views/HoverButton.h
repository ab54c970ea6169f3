#pragma once
// HoverButton: tells its delegate (the login screen, held strongly) when the
// pointer enters and leaves it.
//
// Threads: the GUI thread only.

#include <QtWidgets/QPushButton>

#include <memory>

class HoverButtonDelegate {
public:
    virtual ~HoverButtonDelegate() = default;
    virtual void showHoverHelp() = 0;
    virtual void hideHoverHelp() = 0;
};

class HoverButton : public QPushButton {
public:
    explicit HoverButton(QWidget* parent = nullptr);

    void setDelegate(std::shared_ptr<HoverButtonDelegate> delegate) { delegate_ = std::move(delegate); }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    std::shared_ptr<HoverButtonDelegate> delegate_;
};
