#pragma once

#include "controls/GradientBox.h"

#include <QColor>
#include <QRect>
#include <QString>

class QAction;
class QFrame;
class QToolButton;
class QWidget;

// The small pieces the window's parts are built from, as the layouts draw them.

void setTextColor(QWidget* widget, const QColor& color);
// Fills the widget's ground with the colour.
void setBackground(QWidget* widget, const QColor& color);

// A background box as every one of the window has it: white to light grey, and (as a box is
// made) no outline and no caption.
GradientBox* makeBackground(QWidget* parent, const QString& name, GradientBox::Direction direction);

// A flat button of the tool bar or a navigation bar, with its hint also as the name a screen
// reader says (a navigation button shows a glyph only).
QToolButton* makeToolButton(QWidget* parent, const QString& name, const QRect& geometry,
                            const QString& hint);

// A button that stands for a command of the menu: a click triggers the action, and the button is
// enabled while the action is. It keeps its own text, hint and accessible name.
void followAction(QToolButton* button, QAction* action);

// A sunken vertical line between groups of tool buttons.
QFrame* makeSeparator(QWidget* parent, const QString& name, const QRect& geometry);
