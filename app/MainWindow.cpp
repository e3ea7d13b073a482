#include "app/MainWindow.h"

#include "app/DesignWidgets.h"
#include "app/PaneFullScreen.h"
#include "app/ResultColumn.h"
#include "app/SearchSettingsDialog.h"
#include "app/SettingsFile.h"
#include "app/Version.h"
#include "controls/Colors.h"
#include "controls/HistoryComboBox.h"
#include "controls/WebView.h"
#include "net/ProxyRules.h"
#include "platform/AppDir.h"
#include "platform/DesktopServices.h"
#include "platform/ExternalPlayer.h"
#include "platform/Fonts.h"
#include "platform/MessageService.h"
#include "search/SearchController.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include <concepts>
#include <utility>

namespace {

const QString DesignCaption = QStringLiteral("ORVENA - Sorvel Browser");
constexpr QSize DesignSize(1024, 640);
// The section of log_search.ini that holds the keyword history: every user's stored history is
// under this name, so it stays whatever the keyword box is called.
const QString HistorySection = QStringLiteral("HistoryComboBox1");
const QString HistoryFileName = QStringLiteral("log_search.ini");
// The service's pages the window opens.
const QString TopPagePath = QStringLiteral("/files/sorvel/");
const QString SoftwareInfoPath = QStringLiteral("/info.php?pf=w&sn=");

const QString MailSetupMessage = QStringLiteral(
    "お使いのメールソフトを「通常使うメールソフト(規定のプログラム)」に設定してくださ"
    "い.");

// Hands a link to the desktop's mail program; says how to set one up when none takes it.
void mailLink(const QString& subject, const QString& address) {
    if (desktopServices().composeMail(subject, address) != 0)
        messageService().showInformation(MailSetupMessage);
}

QAction* addItem(QMenu* menu, const char* name, const char* caption) {
    QAction* action = menu->addAction(QString::fromUtf8(caption));
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

void addSeparator(QMenu* menu, const char* name) {
    menu->addSeparator()->setObjectName(QString::fromLatin1(name));
}

// A command of the window as an entry point from Qt: what it raises goes to the error box. The
// handler gets the arguments of the signal that it takes (Qt calls it with as many as it takes).
template <class F> class Command {
public:
    explicit Command(F handler)
        : m_handler(std::move(handler)) {}

    template <class... Arguments>
    requires std::invocable<const F&, Arguments...>
    void operator()(Arguments&&... arguments) const {
        runCommand([&] { m_handler(std::forward<Arguments>(arguments)...); });
    }

private:
    F m_handler;
};

template <class F> Command<F> command(F handler) {
    return Command<F>(std::move(handler));
}

} // namespace

BrowserPaneFactory defaultBrowserPane() {
    return [](QWidget* parent, QObject* receiver, BrowserPaneHandlers handlers) {
        // Before the engine starts with the first pane: it takes the same proxies as the rest.
        passProxiesToWebEngine(ProxyRules::fromEnvironment());
        return browserPaneOf<WebView>()(parent, receiver, std::move(handlers));
    };
}

MainWindowOptions::MainWindowOptions()
    : serviceHost(ServiceHost::ofBuild())
    , settingsFilePath(SettingsFile::defaultPath())
    , historyFileName(configFilePath(HistoryFileName))
    , createBrowserPane(defaultBrowserPane()) {}

MainWindow::MainWindow(const MainWindowOptions& options, QWidget* parent)
    : QMainWindow(parent)
    , m_options(options) {
    if (!m_options.createBrowserPane)
        m_options.createBrowserPane = defaultBrowserPane();
    m_controller = std::make_unique<SearchController>(*this, m_options.serviceHost);
    // The first activation applies the stored count; until then (a window manager that does
    // not activate the new window) a load must still find a count it can divide by.
    m_controller->settings.resultsPerPage = SlotCount;

    // The stored layout. The widgets are made in the order Tab walks them: the keyword box, the
    // result column, the pane.
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(DesignCaption);
    setFont(designFont(12));
    resize(DesignSize);
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    createToolBar();
    QTabWidget* pages = createPages();
    column->addWidget(m_toolBar);
    column->addWidget(pages, 1);
    setCentralWidget(central);
    createStatusBar();
    menuBar()->setObjectName(QStringLiteral("menuBar"));
    createWebMenu();
    createViewMenu();
    createSearchMenu();
    createHelpMenu();
    // The pane's commands work in full screen too, where the menu bar is hidden.
    addActions({m_copyPageAddressAction, m_backAction, m_forwardAction, m_reloadAction,
                m_fullScreenAction, m_focusKeywordAction, m_quitAction});
    // The layout is applied: the keyword box loads its history.
    m_keywordBox->restoreHistory();

    m_baseCaption = windowTitle();
    m_browserPane->navigate(topPageUrl());
}

MainWindow::~MainWindow() = default;

// --- the parts of the window --------------------------------------------------------------------

void MainWindow::createToolBar() {
    m_toolBar = new QFrame(this);
    m_toolBar->setObjectName(QStringLiteral("toolBar"));
    m_toolBar->setFrameShape(QFrame::Panel);
    m_toolBar->setFrameShadow(QFrame::Raised);
    m_toolBar->setLineWidth(1);
    m_toolBar->setFixedHeight(36);
    // The tool bar paints its own light gradient: what stands on it keeps the design's colours.
    m_toolBar->setPalette(designPalette());
    auto* fill = new QHBoxLayout(m_toolBar);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(makeBackground(m_toolBar, QStringLiteral("toolBarBackground"),
                                   GradientBox::Direction::TopToBottom));

    const QFont large = designFont(16);
    m_keywordBox = new HistoryComboBox(m_toolBar);
    m_keywordBox->setObjectName(QStringLiteral("keywordBox"));
    m_keywordBox->setGeometry(8, 6, 274, 24);
    m_keywordBox->setFont(large);
    m_keywordBox->setMaxVisibleItems(30);
    m_keywordBox->setMaxLength(45);
    m_keywordBox->setToolTip(QStringLiteral("動画の検索キーワード"));
    m_keywordBox->setSaveFileName(m_options.historyFileName);
    m_keywordBox->setSaveSectionName(HistorySection);
    // Direct: Enter is consumed before the box handles it.
    connect(m_keywordBox, &HistoryComboBox::keyTyped, &m_entryPoints, command([this](QChar& key) {
                if (key == QChar(13) && m_searchAction->isEnabled()) {
                    key = QChar(0);
                    search();
                }
            }),
            Qt::DirectConnection);

    m_searchButton = makeToolButton(m_toolBar, QStringLiteral("searchButton"), {284, 6, 70, 24},
                                    QStringLiteral("動画の検索"));
    m_searchButton->setText(QStringLiteral("検索"));
    makeSeparator(m_toolBar, QStringLiteral("toolBarSeparator1"), {358, 6, 4, 24});
    m_searchSettingsButton = makeToolButton(m_toolBar, QStringLiteral("searchSettingsButton"),
                                            {366, 6, 80, 24}, QStringLiteral("動画の検索設定"));
    m_searchSettingsButton->setText(QStringLiteral("検索設定"));
    makeSeparator(m_toolBar, QStringLiteral("toolBarSeparator2"), {450, 6, 4, 24});
    m_topPageButton = makeToolButton(m_toolBar, QStringLiteral("topPageButton"), {458, 6, 100, 24},
                                     QStringLiteral("トップページの参照"));
    m_topPageButton->setText(QStringLiteral("トップページ"));
    makeSeparator(m_toolBar, QStringLiteral("toolBarSeparator3"), {562, 6, 4, 24});
    m_stopButton = makeToolButton(m_toolBar, QStringLiteral("stopButton"), {570, 6, 60, 24},
                                  QStringLiteral("読み込みの中止"));
    m_stopButton->setText(QStringLiteral("中止"));
    for (QToolButton* button :
         {m_searchButton, m_searchSettingsButton, m_topPageButton, m_stopButton})
        button->setFont(large);
}

QTabWidget* MainWindow::createPages() {
    auto* pages = new QTabWidget(this);
    pages->setObjectName(QStringLiteral("pageTabs"));
    pages->setTabPosition(QTabWidget::West);
    // The tab takes its ground from the desktop's theme, and so its text colour too (black
    // under a light theme, as designed).
    pages->tabBar()->setFont(designFont(16, true));
    // One page only: Tab goes from the keyword box straight to the result column.
    pages->tabBar()->setFocusPolicy(Qt::NoFocus);

    auto* searchPage = new QWidget;
    searchPage->setObjectName(QStringLiteral("searchPage"));
    searchPage->setFont(designFont(12));
    pages->addTab(searchPage, QStringLiteral("  動画検索  "));
    auto* fill = new QHBoxLayout(searchPage);
    fill->setContentsMargins(0, 0, 0, 0);

    auto* splitter = new QSplitter(Qt::Horizontal, searchPage);
    splitter->setObjectName(QStringLiteral("splitter"));
    splitter->setHandleWidth(3);
    splitter->setChildrenCollapsible(false);
    fill->addWidget(splitter);

    m_resultColumn = new ResultColumn(splitter);
    splitter->addWidget(m_resultColumn);
    SearchController* controller = m_controller.get();
    connect(m_resultColumn, &ResultColumn::openRequested, &m_entryPoints,
            command([controller](int index) { controller->openResult(index); }));
    connect(m_resultColumn, &ResultColumn::openInBrowserRequested, &m_entryPoints,
            command([](const QString& url) { desktopServices().openUrl(url); }));
    connect(m_resultColumn, &ResultColumn::playRequested, &m_entryPoints,
            command([this](const QString& url) { playResult(url); }));
    connect(m_resultColumn, &ResultColumn::mailRequested, &m_entryPoints,
            command([](const QString& title, const QString& url) { mailLink(title, url); }));

    const BrowserPaneParts pane = m_options.createBrowserPane(
        splitter, &m_entryPoints,
        {command([this] { handleNavigationFinished(); }),
         command([this] { updateHistoryCommands(); }),
         command([this](bool on) { m_paneFullScreen->handlePageRequest(on); })});
    m_browserPane = pane.pane;
    pane.widget->setObjectName(QStringLiteral("browserPane"));
    pane.widget->setAccessibleName(QStringLiteral("参照中のページ"));
    m_paneFullScreen = new PaneFullScreen(*this, *pane.widget, *m_browserPane);
    m_paneFullScreen->setObjectName(QStringLiteral("paneFullScreen"));
    connect(m_paneFullScreen, &PaneFullScreen::settled, &m_entryPoints, [this] { close(); });
    splitter->addWidget(pane.widget);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({255, 720});
    return pages;
}

void MainWindow::createStatusBar() {
    m_statusBar = new QStatusBar(this);
    m_statusBar->setObjectName(QStringLiteral("statusBar"));
    m_statusBar->setFixedHeight(19);
    static constexpr int widths[] = {150, 130, 84, 100};
    for (int i = 0; i < 4; ++i) {
        auto* panel = new QLabel(m_statusBar);
        panel->setObjectName(QStringLiteral("statusPanel%1").arg(i));
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        panel->setAlignment((i < 3 ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
        panel->setMinimumWidth(widths[i]);
        if (i < 3)
            panel->setMaximumWidth(widths[i]);
        // The last panel reaches to the bar's right end.
        m_statusBar->addWidget(panel, i < 3 ? 0 : 1);
        m_statusPanels.append(panel);
    }
    setStatusBar(m_statusBar);
}

QMenu* MainWindow::addMenu(const char* name, const char* caption) {
    QMenu* menu = menuBar()->addMenu(QString::fromUtf8(caption));
    menu->setObjectName(QString::fromLatin1(name));
    return menu;
}

void MainWindow::createWebMenu() {
    QMenu* web = addMenu("webMenu", "ウェブ(&W)");
    m_openInBrowserAction =
        addItem(web, "openInBrowserAction", "参照中のページを規定のブラウザで開く(&B)");
    m_openInBrowserAction->setEnabled(false);
    connect(m_openInBrowserAction, &QAction::triggered, &m_entryPoints,
            command([this] { openPageInDefaultBrowser(); }));
    m_mailLinkAction = addItem(web, "mailLinkAction", "参照中のページをメールで送る(&M)");
    m_mailLinkAction->setEnabled(false);
    connect(m_mailLinkAction, &QAction::triggered, &m_entryPoints,
            command([this] { mailPageLink(); }));
    m_copyPageAddressAction =
        addItem(web, "copyPageAddressAction", "参照中のページのアドレスをコピー(&C)");
    m_copyPageAddressAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    m_copyPageAddressAction->setEnabled(false);
    connect(m_copyPageAddressAction, &QAction::triggered, &m_entryPoints,
            command([this] { copyPageAddress(); }));
    addSeparator(web, "quitSeparator");
    m_quitAction = addItem(web, "quitAction", "終了(&X)");
    m_quitAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(m_quitAction, &QAction::triggered, &m_entryPoints, command([this] { close(); }));
}

void MainWindow::createViewMenu() {
    QMenu* view = addMenu("viewMenu", "表示(&V)");
    // The menu has already inverted the tick when these run.
    m_showToolBarAction = addItem(view, "showToolBarAction", "ツールバー(&T)");
    connect(m_showToolBarAction, &QAction::triggered, &m_entryPoints,
            command([this](bool checked) { setToolBarVisible(checked); }));
    m_showStatusBarAction = addItem(view, "showStatusBarAction", "ステータスバー(&S)");
    connect(m_showStatusBarAction, &QAction::triggered, &m_entryPoints,
            command([this](bool checked) { m_statusBar->setVisible(checked); }));
    for (QAction* action : {m_showToolBarAction, m_showStatusBarAction}) {
        action->setCheckable(true);
        action->setChecked(true);
    }
    addSeparator(view, "paneHistorySeparator");
    IBrowserPane* pane = m_browserPane;
    m_backAction = addItem(view, "backAction", "戻る(&B)");
    m_backAction->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Left));
    m_backAction->setEnabled(false);
    connect(m_backAction, &QAction::triggered, &m_entryPoints, command([pane] { pane->goBack(); }));
    m_forwardAction = addItem(view, "forwardAction", "進む(&F)");
    m_forwardAction->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Right));
    m_forwardAction->setEnabled(false);
    connect(m_forwardAction, &QAction::triggered, &m_entryPoints,
            command([pane] { pane->goForward(); }));
    m_reloadAction = addItem(view, "reloadAction", "最新の情報に更新(&R)");
    m_reloadAction->setShortcuts({QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_R)});
    connect(m_reloadAction, &QAction::triggered, &m_entryPoints,
            command([pane] { pane->reloadPage(); }));
    addSeparator(view, "fullScreenSeparator");
    m_fullScreenAction = addItem(view, "fullScreenAction", "全画面表示(&U)");
    m_fullScreenAction->setShortcut(QKeySequence(Qt::Key_F11));
    m_fullScreenAction->setCheckable(true);
    connect(m_fullScreenAction, &QAction::triggered, &m_entryPoints,
            command([this] { m_paneFullScreen->toggle(); }));
    connect(m_paneFullScreen, &PaneFullScreen::switched, m_fullScreenAction, &QAction::setChecked);
}

void MainWindow::createSearchMenu() {
    QMenu* menu = addMenu("searchMenu", "検索(&S)");
    SearchController* controller = m_controller.get();
    m_searchAction = addItem(menu, "searchAction", "検索(&S)");
    m_searchAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    connect(m_searchAction, &QAction::triggered, &m_entryPoints, command([this] { search(); }));
    followAction(m_searchButton, m_searchAction);
    m_stopAction = addItem(menu, "stopAction", "中止(&T)");
    m_stopAction->setShortcut(QKeySequence(Qt::Key_Escape));
    m_stopAction->setEnabled(false);
    connect(m_stopAction, &QAction::triggered, &m_entryPoints,
            command([controller] { controller->stop(); }));
    followAction(m_stopButton, m_stopAction);
    addSeparator(menu, "searchSettingsSeparator");
    m_searchSettingsAction = addItem(menu, "searchSettingsAction", "検索設定(&O)...");
    connect(m_searchSettingsAction, &QAction::triggered, &m_entryPoints,
            command([this] { editSearchSettings(); }));
    followAction(m_searchSettingsButton, m_searchSettingsAction);
    addSeparator(menu, "clearHistorySeparator");
    m_clearHistoryAction = addItem(menu, "clearHistoryAction", "検索履歴を消去(&D)");
    connect(m_clearHistoryAction, &QAction::triggered, &m_entryPoints,
            command([this] { m_keywordBox->clearHistory(); }));
    addSeparator(menu, "focusKeywordSeparator");
    m_focusKeywordAction = addItem(menu, "focusKeywordAction", "キーワード入力欄へ移動(&K)");
    m_focusKeywordAction->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_L), QKeySequence(Qt::Key_F6)});
    connect(m_focusKeywordAction, &QAction::triggered, &m_entryPoints,
            command([this] { focusKeywordBox(); }));
    addSeparator(menu, "pagingSeparator");
    const struct {
        QAction** action;
        const char* name;
        const char* caption;
        QKeySequence key;
        void (SearchController::*showPage)();
    } paging[] = {
        {&m_firstPageAction, "firstPageAction", "最初のページ(&F)",
         QKeySequence(Qt::ALT | Qt::Key_Home), &SearchController::showFirstPage},
        {&m_previousPageAction, "previousPageAction", "前のページ(&P)",
         QKeySequence(Qt::CTRL | Qt::Key_PageUp), &SearchController::showPreviousPage},
        {&m_nextPageAction, "nextPageAction", "次のページ(&N)",
         QKeySequence(Qt::CTRL | Qt::Key_PageDown), &SearchController::showNextPage},
        {&m_lastPageAction, "lastPageAction", "最後のページ(&L)",
         QKeySequence(Qt::ALT | Qt::Key_End), &SearchController::showLastPage},
    };
    for (const auto& page : paging) {
        QAction* action = addItem(menu, page.name, page.caption);
        action->setShortcut(page.key);
        action->setEnabled(false);
        connect(action, &QAction::triggered, &m_entryPoints,
                command([controller, showPage = page.showPage] { (controller->*showPage)(); }));
        *page.action = action;
    }
    m_resultColumn->followPagingActions(m_firstPageAction, m_previousPageAction, m_nextPageAction,
                                        m_lastPageAction);
}

void MainWindow::createHelpMenu() {
    QMenu* help = addMenu("helpMenu", "ヘルプ(&H)");
    m_topPageAction = addItem(help, "topPageAction", "トップページ(&T)");
    connect(m_topPageAction, &QAction::triggered, &m_entryPoints,
            command([this] { showTopPage(); }));
    followAction(m_topPageButton, m_topPageAction);
    addSeparator(help, "makerSiteSeparator");
    m_makerSiteAction = addItem(help, "makerSiteAction", "ORVENAのWEBサイト(&L)...");
    connect(m_makerSiteAction, &QAction::triggered, &m_entryPoints,
            command([this] { desktopServices().openUrl(m_options.serviceHost.url(QString())); }));
    addSeparator(help, "softwareInfoSeparator");
    m_softwareInfoAction = addItem(help, "softwareInfoAction", "ソフトウェア情報(&V)...");
    connect(m_softwareInfoAction, &QAction::triggered, &m_entryPoints, command([this] {
                desktopServices().openUrl(m_options.serviceHost.url(SoftwareInfoPath) +
                                          programBaseName());
            }));
    m_aboutAction = addItem(help, "aboutAction", "バージョン情報(&A)...");
    connect(m_aboutAction, &QAction::triggered, &m_entryPoints, command([this] { showAbout(); }));
}

// --- window events ------------------------------------------------------------------------------

bool MainWindow::event(QEvent* event) {
    const bool result = QMainWindow::event(event);
    if (event->type() == QEvent::WindowActivate) {
        runCommand([this] { loadSettings(); });
        runCommand([this] { runPendingSearch(); });
    }
    return result;
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    centreAtDesignSize();
}

// The design size is the outer size, centred on the screen. A window manager may tell the
// frame only after the window is shown, so the first activation does this once more.
void MainWindow::centreAtDesignSize() {
    const QWindow* window = windowHandle();
    const QMargins frame = window ? window->frameMargins() : QMargins();
    m_placedSize = QSize(DesignSize.width() - frame.left() - frame.right(),
                         DesignSize.height() - frame.top() - frame.bottom());
    resize(m_placedSize);
    if (const QScreen* screen = this->screen()) {
        const QRect area = screen->geometry();
        move(area.x() + (area.width() - DesignSize.width()) / 2,
             area.y() + (area.height() - DesignSize.height()) / 2);
    }
}

// Every close ends the run. A settings file that cannot be written is reported once and does
// not keep the window open: the history is saved all the same when the window goes. The pages
// on their way are dropped, so that the process does not outlive its window.
void MainWindow::closeEvent(QCloseEvent* event) {
    m_controller->stopLoading();
    // The place to keep is the window's own, not the screen's: a close in full screen is done
    // once the window stands framed again.
    if (m_paneFullScreen->leaveAndSettle()) {
        event->ignore();
        return;
    }
    runCommand([this] { saveSettings(); });
    event->accept();
}

void MainWindow::loadSettings() {
    if (m_settingsLoaded || !m_settingsDialog)
        return;
    if (size() == m_placedSize && frameGeometry().size() != DesignSize)
        centreAtDesignSize();
    SettingsFile::load(m_options.settingsFilePath, *this, *m_settingsDialog,
                       m_controller->settings);
    applySearchSettings();
    m_settingsLoaded = true;
}

void MainWindow::saveSettings() {
    if (!m_settingsDialog)
        return;
    // A close before the first activation (a signal at start-up, a window manager that never
    // activates the window) reads the file first, so that the save keeps what is stored instead
    // of writing the window's defaults over it.
    if (!m_settingsLoaded) {
        SettingsFile::load(m_options.settingsFilePath, *this, *m_settingsDialog,
                           m_controller->settings);
        m_settingsLoaded = true;
    }
    SettingsFile::save(m_options.settingsFilePath, *this, *m_settingsDialog,
                       m_controller->settings);
}

// --- commands -----------------------------------------------------------------------------------

void MainWindow::search() {
    if (m_searchesHeld) {
        searchFor(m_keywordBox->currentText());
        return;
    }
    m_controller->search(m_keywordBox->currentText());
}

void MainWindow::editSearchSettings() {
    if (!m_settingsDialog)
        return;
    // Before the settings are loaded there is nothing to edit yet: they are applied as they are.
    if (m_settingsLoaded && m_settingsDialog->exec() != QDialog::Accepted)
        return;
    applySearchSettings();
}

void MainWindow::applySearchSettings() {
    m_settingsDialog->applyTo(m_controller->settings);
    search();
}

QString MainWindow::topPageUrl() const {
    return m_options.serviceHost.url(TopPagePath);
}

void MainWindow::showTopPage() {
    m_browserPane->navigate(topPageUrl() + QStringLiteral("?ret=1"));
}

void MainWindow::openPageInDefaultBrowser() {
    const QString location = m_browserPane->locationUrl();
    if (isWebAddress(location))
        desktopServices().openUrl(location);
}

void MainWindow::mailPageLink() {
    const QString location = m_browserPane->locationUrl();
    if (isWebAddress(location))
        mailLink(m_browserPane->resultTitle(), location);
}

void MainWindow::setToolBarVisible(bool visible) {
    m_toolBar->setVisible(visible);
}

void MainWindow::copyPageAddress() {
    const QString location = m_browserPane->locationUrl();
    if (!location.isEmpty())
        QGuiApplication::clipboard()->setText(location);
}

void MainWindow::focusKeywordBox() {
    m_paneFullScreen->leave();
    if (m_toolBar->isHidden()) {
        m_showToolBarAction->setChecked(true);
        setToolBarVisible(true);
    }
    m_keywordBox->setFocus(Qt::ShortcutFocusReason);
    m_keywordBox->lineEdit()->selectAll();
}

void MainWindow::showAbout() {
    QMessageBox box(this);
    box.setObjectName(QStringLiteral("aboutDialog"));
    box.setWindowTitle(QStringLiteral("バージョン情報"));
    box.setIconPixmap(QApplication::windowIcon().pixmap(64));
    box.setTextFormat(Qt::PlainText);
    box.setText(QStringLiteral("%1 %2\n動画検索ブラウザ").arg(ApplicationTitle, ProgramVersion));
    box.setInformativeText(
        QStringLiteral("ライセンス: %1\n"
                       "このプログラムは無保証です。GNU 一般公衆利用許諾書の第 3 版または"
                       "それ以降の版の条件の下で再頒布できます。\n\n"
                       "Qt %2")
            .arg(ProgramLicence, QString::fromLatin1(qVersion())));
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

void MainWindow::playResult(const QString& url) {
    // As the address reads on the wire: it begins with its scheme, so no player takes it for an
    // option.
    const QString address = QUrl(url).toString(QUrl::FullyEncoded);
    const QStringList player = playerCommand(SettingsFile::player(m_options.settingsFilePath));
    if (player.isEmpty())
        desktopServices().openUrl(address);
    else
        startPlayer(player, address);
}

void MainWindow::searchFor(const QString& keyword) {
    if (keyword.isEmpty())
        return;
    m_pendingKeyword = keyword;
    runPendingSearch();
}

void MainWindow::holdSearches(bool held) {
    m_searchesHeld = held;
    runPendingSearch();
}

// Runs the search that waits, unless the settings are not applied yet, searches are held or a
// dialog waits for an answer (the window's activation after it tries again).
void MainWindow::runPendingSearch() {
    if (m_pendingKeyword.isEmpty() || !m_settingsLoaded || m_searchesHeld ||
        QApplication::activeModalWidget())
        return;
    m_keywordBox->setEditText(std::exchange(m_pendingKeyword, QString()));
    search();
}

// --- the pane's notices -------------------------------------------------------------------------

void MainWindow::handleNavigationFinished() {
    const QString location = m_browserPane->locationUrl();
    if (location.contains(topPageUrl()))
        return;
    m_openInBrowserAction->setEnabled(true);
    m_mailLinkAction->setEnabled(true);
    m_copyPageAddressAction->setEnabled(true);
    m_statusPanels[3]->setText(location);
}

void MainWindow::updateHistoryCommands() {
    m_backAction->setEnabled(m_browserPane->canGoBack());
    m_forwardAction->setEnabled(m_browserPane->canGoForward());
}

// --- the search controller's view ---------------------------------------------------------------

void MainWindow::setPagingEnabled(bool firstAndPrevious, bool nextAndLast) {
    m_firstPageAction->setEnabled(firstAndPrevious);
    m_previousPageAction->setEnabled(firstAndPrevious);
    m_nextPageAction->setEnabled(nextAndLast);
    m_lastPageAction->setEnabled(nextAndLast);
}

void MainWindow::setStopEnabled(bool enabled) {
    m_stopAction->setEnabled(enabled);
}

void MainWindow::clearResults() {
    m_resultColumn->clear();
}

void MainWindow::setResultRange(int slotCount) {
    m_resultColumn->setRange(slotCount);
}

void MainWindow::showResult(int index, const SearchResult& result) {
    m_resultColumn->showResult(index, result);
}

QSize MainWindow::pictureSize() const {
    return m_resultColumn->pictureSize();
}

void MainWindow::showPicture(int index, const QImage& picture) {
    m_resultColumn->showPicture(index, picture);
}

void MainWindow::showStandIn(int index) {
    m_resultColumn->showStandIn(index);
}

void MainWindow::markViewed(int index) {
    m_resultColumn->markViewed(index);
}

void MainWindow::setResultCaption(const QString& text) {
    setWindowTitle(m_baseCaption + text);
}

void MainWindow::setPageLabels(const QString& text) {
    m_resultColumn->setPageLabels(text);
}

void MainWindow::setLoadStatus(const QString& text) {
    m_statusPanels[0]->setText(text);
}

void MainWindow::addToHistory(const QString& keyword) {
    m_keywordBox->addToHistory(keyword);
}

void MainWindow::openPage(const QString& url, const QString& title) {
    if (!url.isEmpty())
        m_browserPane->navigate(url);
    m_browserPane->setResultTitle(title);
}
