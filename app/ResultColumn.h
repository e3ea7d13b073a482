#pragma once

#include "app/ResultSlotPanel.h"
#include "search/SearchTypes.h"

#include <QFrame>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

class QAction;
class QLabel;
class QMenu;
class QToolButton;
class ClickableImage;
class GradientBox;
class ImageCheckBox;
class ResultScrollArea;

// The five parts of one result slot.
struct ResultSlot {
    ResultSlotPanel* panel = nullptr;
    GradientBox* strip = nullptr;
    ClickableImage* thumbnail = nullptr;
    QLabel* infoLabel = nullptr;
    ImageCheckBox* checkBox = nullptr;
};

// The result column: a navigation bar above and below, between them the scroll area with the
// twenty result slots. It shows what it is given (a result, a picture, the stand-in, the page
// labels), lets the keyboard walk through the slots (Up, Down, Home, End; Tab reaches the
// current one) and holds each result's menu. What the user asks of a result goes to its owner
// as a signal; the navigation bars' buttons run the owner's paging commands.
class ResultColumn final : public QFrame {
    Q_OBJECT
public:
    static constexpr int SlotCount = 20;
    static constexpr int SlotHeight = 120;

    explicit ResultColumn(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(ResultColumn)

    // Slot 1 at index 0.
    const ResultSlot& slotAt(int index) const { return m_slots[index]; }
    // The buttons of both navigation bars run these commands and are enabled as they are.
    void followPagingActions(QAction* first, QAction* previous, QAction* next, QAction* last);

    // Every slot hidden, the column scrolled to the top.
    void clear();
    // How many slots the column scrolls over.
    void setRange(int slotCount);
    // Fills the slot and shows it: title on its check box (enabled for the sites that mark a
    // result as viewed, unticked), site and duration, the page's address as the picture's hint,
    // the spoken name; no picture until one is given.
    void showResult(int index, const SearchResult& result);
    // The size, in device pixels, at which a slot shows its picture.
    QSize pictureSize() const;
    void showPicture(int index, const QImage& picture);
    // The picture for a thumbnail that cannot be shown (standInFile), decoded once a size.
    void showStandIn(int index);
    // Ticks the slot's check box where it is enabled.
    void markViewed(int index);
    void setPageLabels(const QString& text);

    // The stand-in picture, compiled in; tests give their own.
    QString standInFile = QStringLiteral(":/no_image.jpg");

signals:
    // A click on the thumbnail, Enter or Space on the slot, or 開く in its menu.
    void openRequested(int index);
    // The other commands of a result's menu, for a result whose page is a web page.
    void openInBrowserRequested(const QString& url);
    void playRequested(const QString& url);
    void mailRequested(const QString& title, const QString& url);

private:
    // The buttons and the page label of one of the two navigation bars.
    struct NavigationBar {
        QFrame* bar = nullptr;
        QToolButton* first = nullptr;
        QToolButton* previous = nullptr;
        QLabel* pageLabel = nullptr;
        QToolButton* next = nullptr;
        QToolButton* last = nullptr;
    };

    NavigationBar createNavigationBar(const QString& position);
    ResultSlot createSlot(int number);
    void createResultMenu();
    void layoutContent();

    // Makes the slot at index the one that Tab reaches in the column.
    void setCurrentSlot(int index);
    // The slot at index got the keyboard focus: it becomes the current one and scrolls into view.
    void followFocusedSlot(int index);
    // Up, Down, Home or End in the slot at index: the focus goes to the slot shown there.
    void move(int from, ResultSlotPanel::Move move);
    void showResultMenu(int index, const QPoint& globalPosition);
    // The result shown at index whose page is a web page; null for any other.
    const SearchResult* shownWebResult(int index) const;

    NavigationBar m_upperNavigation;
    NavigationBar m_lowerNavigation;
    ResultScrollArea* m_area = nullptr;
    GradientBox* m_leftBackground = nullptr;
    GradientBox* m_rightBackground = nullptr;
    QList<ResultSlot> m_slots;
    // The result each slot shows (while it is shown).
    QList<SearchResult> m_shown;

    QImage m_standIn;
    QSize m_standInSize;

    // The context menu of a result slot, and the slot it was opened for.
    QMenu* m_resultMenu = nullptr;
    QAction* m_openResultAction = nullptr;
    QAction* m_openResultInBrowserAction = nullptr;
    QAction* m_copyResultLinkAction = nullptr;
    QAction* m_playResultAction = nullptr;
    QAction* m_mailResultAction = nullptr;
    int m_menuSlot = -1;
};
