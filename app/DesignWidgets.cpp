#include "app/DesignWidgets.h"

#include "controls/Colors.h"

#include <QAction>
#include <QFrame>
#include <QToolButton>

namespace {

constexpr DesignColor StripGrey = designColor(226, 226, 226);

} // namespace

void setTextColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

void setBackground(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

GradientBox* makeBackground(QWidget* parent, const QString& name,
                            GradientBox::Direction direction) {
    auto* box = new GradientBox(parent);
    box->setObjectName(name);
    box->setStartColor(WhiteColor);
    box->setEndColor(StripGrey);
    box->setDirection(direction);
    return box;
}

QToolButton* makeToolButton(QWidget* parent, const QString& name, const QRect& geometry,
                            const QString& hint) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setGeometry(geometry);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setToolTip(hint);
    button->setAccessibleName(hint);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

void followAction(QToolButton* button, QAction* action) {
    button->setEnabled(action->isEnabled());
    QObject::connect(button, &QToolButton::clicked, action, &QAction::trigger);
    QObject::connect(action, &QAction::enabledChanged, button, &QWidget::setEnabled);
}

QFrame* makeSeparator(QWidget* parent, const QString& name, const QRect& geometry) {
    auto* line = new QFrame(parent);
    line->setObjectName(name);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(geometry);
    return line;
}
