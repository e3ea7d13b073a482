#include "app/ResultColumn.h"

#include "app/DesignWidgets.h"
#include "app/ResultScrollArea.h"
#include "controls/ClickableImage.h"
#include "controls/Colors.h"
#include "controls/Glyphs.h"
#include "controls/ImageCheckBox.h"
#include "platform/DesktopServices.h"
#include "platform/Exception.h"
#include "platform/Fonts.h"
#include "platform/Jpeg.h"
#include "search/ResultText.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace {

// The width the navigation bars were laid out for.
constexpr int DesignWidth = 255;

// The controls of a navigation bar are anchored to its top only: when the bar's width changes,
// each keeps its centre at the same fraction of the width as at design.
class KeepRelativePlace final : public QObject {
public:
    KeepRelativePlace(QWidget* bar, int designWidth)
        : QObject(bar)
        , m_designWidth(designWidth) {
        bar->installEventFilter(this);
    }

    void append(QWidget* control) { m_controls.append({control, control->geometry()}); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize) {
            const int width = static_cast<QWidget*>(watched)->width();
            for (const auto& [control, design] : std::as_const(m_controls)) {
                const int centre = (design.x() + design.width() / 2) * width / m_designWidth;
                control->move(centre - design.width() / 2, design.y());
            }
        }
        return false;
    }

private:
    int m_designWidth;
    QList<std::pair<QWidget*, QRect>> m_controls;
};

} // namespace

ResultColumn::ResultColumn(QWidget* parent)
    : QFrame(parent) {
    setObjectName(QStringLiteral("resultColumn"));
    setFrameShape(QFrame::NoFrame);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_upperNavigation = createNavigationBar(QStringLiteral("upper"));

    m_area = new ResultScrollArea(this);
    m_area->setObjectName(QStringLiteral("resultArea"));
    m_area->setAccessibleName(QStringLiteral("検索結果"));
    // Tab reaches the column through one of its slots (setCurrentSlot()).
    m_area->setFocusPolicy(Qt::NoFocus);
    // The column is white with light grey strips under any theme; its slots draw as designed.
    m_area->viewport()->setPalette(designPalette());
    setBackground(m_area->viewport(), Qt::white);
    setBackground(m_area->content(), Qt::white);
    m_leftBackground = makeBackground(m_area->content(), QStringLiteral("leftBackground"),
                                      GradientBox::Direction::RightToLeft);
    m_rightBackground = makeBackground(m_area->content(), QStringLiteral("rightBackground"),
                                       GradientBox::Direction::LeftToRight);
    for (int number = 1; number <= SlotCount; ++number)
        m_slots.append(createSlot(number));
    m_shown.resize(SlotCount);
    setCurrentSlot(0);
    connect(m_area, &ResultScrollArea::contentResized, this, [this] { layoutContent(); });

    m_lowerNavigation = createNavigationBar(QStringLiteral("lower"));
    column->addWidget(m_upperNavigation.bar);
    column->addWidget(m_area, 1);
    column->addWidget(m_lowerNavigation.bar);
    createResultMenu();
    resize(DesignWidth, height());
    layoutContent();
    m_area->setRange(0);
}

// position: "upper" or "lower", the start of the object names of the bar and its controls.
ResultColumn::NavigationBar ResultColumn::createNavigationBar(const QString& position) {
    NavigationBar made;
    made.bar = new QFrame(this);
    made.bar->setObjectName(position + QStringLiteral("NavigationBar"));
    made.bar->setFrameShape(QFrame::Panel);
    made.bar->setFrameShadow(QFrame::Raised);
    made.bar->setFixedHeight(26);

    const struct {
        QToolButton** button;
        const char* name;
        QRect geometry;
        const char* hint;
        const QString& glyph;
    } buttons[] = {
        {&made.first, "FirstPageButton", {20, 2, 24, 24}, "最初のページ", FirstPageGlyph},
        {&made.previous, "PreviousPageButton", {44, 2, 32, 24}, "前のページ", PreviousPageGlyph},
        {&made.next, "NextPageButton", {176, 2, 32, 24}, "次のページ", NextPageGlyph},
        {&made.last, "LastPageButton", {208, 2, 24, 24}, "最後のページ", LastPageGlyph},
    };
    for (const auto& b : buttons) {
        QToolButton* button = makeToolButton(made.bar, position + QLatin1String(b.name), b.geometry,
                                             QString::fromUtf8(b.hint));
        button->setIcon(loadGlyphIcon(b.glyph));
        button->setIconSize(QSize(16, 16));
        *b.button = button;
    }
    made.pageLabel = new QLabel(QStringLiteral("ページ 0/0"), made.bar);
    made.pageLabel->setObjectName(position + QStringLiteral("PageLabel"));
    made.pageLabel->setGeometry(76, 2, 100, 24);
    made.pageLabel->setAlignment(Qt::AlignCenter);

    auto* anchors = new KeepRelativePlace(made.bar, DesignWidth);
    for (QWidget* control :
         {static_cast<QWidget*>(made.first), static_cast<QWidget*>(made.previous),
          static_cast<QWidget*>(made.pageLabel), static_cast<QWidget*>(made.next),
          static_cast<QWidget*>(made.last)})
        anchors->append(control);
    return made;
}

ResultSlot ResultColumn::createSlot(int number) {
    const auto name = [number](const char* part) {
        return QLatin1String(part) + QString::number(number);
    };
    const int index = number - 1;
    ResultSlot slot;
    auto* panel = new ResultSlotPanel(m_area->content());
    slot.panel = panel;
    panel->setObjectName(name("resultSlot"));
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Raised);
    panel->setLineWidth(1);
    setBackground(panel, Qt::white);
    panel->setGeometry(0, SlotHeight * index, 234, SlotHeight);

    // Created from the lowest to the topmost: strip, picture, label, check box.
    slot.strip = makeBackground(panel, name("resultStrip"), GradientBox::Direction::TopToBottom);
    slot.strip->setGeometry(1, 99, 232, 20);

    slot.thumbnail = new ClickableImage(panel);
    slot.thumbnail->setObjectName(name("resultThumbnail"));
    slot.thumbnail->setGeometry(8, 22, 120, 90);
    slot.thumbnail->setCursor(Qt::PointingHandCursor);

    slot.infoLabel = new QLabel(QStringLiteral("-"), panel);
    slot.infoLabel->setObjectName(name("resultInfo"));
    slot.infoLabel->setGeometry(136, 28, 90, 60);
    slot.infoLabel->setWordWrap(true);
    slot.infoLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    slot.infoLabel->setFont(designFont(12));
    setTextColor(slot.infoLabel, toQColor(GrayColor, slot.infoLabel->palette()));

    slot.checkBox = new ImageCheckBox(panel);
    slot.checkBox->setObjectName(name("resultCheckBox"));
    slot.checkBox->move(4, 4);
    slot.checkBox->setFont(designFont(12, true));
    setTextColor(slot.checkBox, Qt::black);
    slot.checkBox->setCursor(Qt::PointingHandCursor);
    slot.checkBox->setChecked(false);
    slot.checkBox->setGroupIndex(0);
    slot.checkBox->setBoxStyle(1);
    slot.checkBox->setCaptionSide(ImageCheckBox::CaptionSide::Right);
    slot.checkBox->setAutoSize(true);
    slot.checkBox->fitToContent();
    // The slot is what Tab reaches; the check box takes the focus when clicked.
    slot.checkBox->setFocusPolicy(Qt::ClickFocus);

    panel->hide();
    connect(slot.thumbnail, &ClickableImage::clicked, this,
            [this, index] { emit openRequested(index); });
    connect(panel, &ResultSlotPanel::activated, this, [this, index] { emit openRequested(index); });
    connect(panel, &ResultSlotPanel::focused, this, [this, index] { followFocusedSlot(index); });
    connect(panel, &ResultSlotPanel::moveRequested, this,
            [this, index](ResultSlotPanel::Move where) { move(index, where); });
    connect(
        panel, &QWidget::customContextMenuRequested, this,
        [this, index, panel](const QPoint& at) { showResultMenu(index, panel->mapToGlobal(at)); });
    return slot;
}

void ResultColumn::createResultMenu() {
    m_resultMenu = new QMenu(this);
    m_resultMenu->setObjectName(QStringLiteral("resultMenu"));
    const auto item = [this](const char* name, const char* caption) {
        QAction* action = m_resultMenu->addAction(QString::fromUtf8(caption));
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };
    m_openResultAction = item("openResultAction", "開く(&O)");
    connect(m_openResultAction, &QAction::triggered, this,
            [this] { emit openRequested(m_menuSlot); });
    m_openResultInBrowserAction = item("openResultInBrowserAction", "既定のブラウザで開く(&B)");
    connect(m_openResultInBrowserAction, &QAction::triggered, this, [this] {
        if (const SearchResult* result = shownWebResult(m_menuSlot))
            emit openInBrowserRequested(result->pageUrl);
    });
    m_copyResultLinkAction = item("copyResultLinkAction", "リンクをコピー(&C)");
    connect(m_copyResultLinkAction, &QAction::triggered, this, [this] {
        if (const SearchResult* result = shownWebResult(m_menuSlot))
            QGuiApplication::clipboard()->setText(result->pageUrl);
    });
    m_playResultAction = item("playResultAction", "外部プレーヤーで開く(&P)");
    connect(m_playResultAction, &QAction::triggered, this, [this] {
        if (const SearchResult* result = shownWebResult(m_menuSlot))
            emit playRequested(result->pageUrl);
    });
    m_mailResultAction = item("mailResultAction", "メールで送る(&M)");
    connect(m_mailResultAction, &QAction::triggered, this, [this] {
        if (const SearchResult* result = shownWebResult(m_menuSlot))
            emit mailRequested(result->title, result->pageUrl);
    });
    m_resultMenu->setDefaultAction(m_openResultAction);
}

void ResultColumn::followPagingActions(QAction* first, QAction* previous, QAction* next,
                                       QAction* last) {
    for (const NavigationBar* bar : {&m_upperNavigation, &m_lowerNavigation}) {
        followAction(bar->first, first);
        followAction(bar->previous, previous);
        followAction(bar->next, next);
        followAction(bar->last, last);
    }
}

// The content's children follow its size: the strips stand at its left and right edges over
// its whole height, the slots reach to its right edge.
void ResultColumn::layoutContent() {
    const QWidget* content = m_area->content();
    const int width = content->width();
    const int height = content->height();
    m_leftBackground->setGeometry(0, 0, 80, height);
    m_rightBackground->setGeometry(width - 80, 0, 80, height);
    for (const ResultSlot& slot : std::as_const(m_slots)) {
        slot.panel->resize(width, SlotHeight);
        slot.infoLabel->resize(width - 144, 60);
        slot.strip->resize(width - 2, 20);
    }
}

// --- what the search shows ----------------------------------------------------------------------

void ResultColumn::clear() {
    // The column keeps the keyboard focus while its slots are hidden; the first slot shown takes
    // it back (a page turned from the keyboard goes on from the keyboard).
    if (m_area->isAncestorOf(QApplication::focusWidget()))
        m_area->setFocus(Qt::OtherFocusReason);
    setCurrentSlot(0);
    m_area->verticalScrollBar()->setValue(0);
    for (const ResultSlot& slot : std::as_const(m_slots))
        slot.panel->hide();
}

void ResultColumn::setRange(int slotCount) {
    m_area->setRange(slotCount * SlotHeight);
}

void ResultColumn::showResult(int index, const SearchResult& result) {
    const ResultSlot& slot = m_slots[index];
    m_shown[index] = result;
    slot.checkBox->setEnabled(isMarkableSite(result.source));
    slot.checkBox->setChecked(false);
    slot.checkBox->setCaption(result.title);
    slot.infoLabel->setText(slotLabelText(result));
    slot.panel->setAccessibleName(slotSpokenText(result));
    // No picture of an earlier page stands in the slot until its own comes.
    slot.thumbnail->clear();
    slot.thumbnail->setToolTip(result.pageUrl);
    slot.panel->show();
}

QSize ResultColumn::pictureSize() const {
    const ClickableImage* thumbnail = m_slots.front().thumbnail;
    return thumbnail->size() * thumbnail->devicePixelRatio();
}

void ResultColumn::showPicture(int index, const QImage& picture) {
    m_slots[index].thumbnail->setPicture(picture);
}

void ResultColumn::showStandIn(int index) {
    const QSize size = pictureSize();
    try {
        if (m_standIn.isNull() || m_standInSize != size) {
            m_standIn = loadJpegFile(standInFile, size);
            m_standInSize = size;
        }
        m_slots[index].thumbnail->setPicture(m_standIn);
    } catch (const Exception&) {
        // Without its stand-in picture the slot shows none rather than an earlier one.
        m_slots[index].thumbnail->clear();
    }
}

void ResultColumn::markViewed(int index) {
    ImageCheckBox* checkBox = m_slots[index].checkBox;
    if (checkBox->isEnabled())
        checkBox->setChecked(true);
}

void ResultColumn::setPageLabels(const QString& text) {
    m_upperNavigation.pageLabel->setText(text);
    m_lowerNavigation.pageLabel->setText(text);
}

// --- the keyboard and the result menu -----------------------------------------------------------

void ResultColumn::setCurrentSlot(int index) {
    for (qsizetype i = 0; i < m_slots.size(); ++i)
        m_slots[i].panel->setFocusPolicy(i == index ? Qt::StrongFocus : Qt::ClickFocus);
}

void ResultColumn::followFocusedSlot(int index) {
    setCurrentSlot(index);
    m_area->ensureWidgetVisible(m_slots[index].panel, 0, 0);
}

void ResultColumn::move(int from, ResultSlotPanel::Move where) {
    // The shown slots are the first ones, without a gap.
    const auto shown = [this](int index) {
        return index >= 0 && index < SlotCount && !m_slots[index].panel->isHidden();
    };
    int to = from;
    switch (where) {
    case ResultSlotPanel::Move::Previous:
        to = from - 1;
        break;
    case ResultSlotPanel::Move::Next:
        to = from + 1;
        break;
    case ResultSlotPanel::Move::First:
        to = 0;
        break;
    case ResultSlotPanel::Move::Last:
        to = SlotCount - 1;
        while (to > from && !shown(to))
            --to;
        break;
    }
    if (shown(to))
        m_slots[to].panel->setFocus(Qt::OtherFocusReason);
}

void ResultColumn::showResultMenu(int index, const QPoint& globalPosition) {
    if (m_slots[index].panel->isHidden())
        return;
    // The menu acts on the slot it was opened for, which keeps the focus when it closes.
    m_slots[index].panel->setFocus(Qt::OtherFocusReason);
    m_menuSlot = index;
    const bool webPage = shownWebResult(index) != nullptr;
    for (QAction* action : {m_openResultInBrowserAction, m_copyResultLinkAction, m_playResultAction,
                            m_mailResultAction})
        action->setEnabled(webPage);
    m_resultMenu->popup(globalPosition);
}

// Only web pages are handed on, as the pane's own commands do.
const SearchResult* ResultColumn::shownWebResult(int index) const {
    if (index < 0 || index >= SlotCount || m_slots[index].panel->isHidden() ||
        !isWebAddress(m_shown[index].pageUrl))
        return nullptr;
    return &m_shown[index];
}
