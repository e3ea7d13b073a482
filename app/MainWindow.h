#pragma once

#include "controls/BrowserPane.h"
#include "net/ServiceHost.h"
#include "search/SearchView.h"

#include <QList>
#include <QMainWindow>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QStatusBar;
class QTabWidget;
class QToolButton;
class HistoryComboBox;
class PaneFullScreen;
class ResultColumn;
class SearchController;
class SearchSettingsDialog;

// The browser pane as the main window holds it: the widget that goes into the layout and the
// pane interface of the same object.
struct BrowserPaneParts {
    QWidget* widget = nullptr;
    IBrowserPane* pane = nullptr;
};

// What the main window does with the pane's notices.
struct BrowserPaneHandlers {
    std::function<void()> navigationFinished;
    std::function<void()> historyChanged;
    std::function<void(bool on)> fullScreenRequested;
};

// Makes the browser pane as a child of parent; the handlers are to be called, in the context of
// receiver, for the pane's notices.
using BrowserPaneFactory = std::function<BrowserPaneParts(QWidget* parent, QObject* receiver,
                                                          BrowserPaneHandlers handlers)>;

// The factory for a pane class T: a QWidget and an IBrowserPane with the signals
// navigationFinished(), historyChanged() and fullScreenRequested(bool), as WebView has them.
template <class T> BrowserPaneFactory browserPaneOf() {
    return [](QWidget* parent, QObject* receiver, BrowserPaneHandlers handlers) {
        auto* pane = new T(parent);
        QObject::connect(pane, &T::navigationFinished, receiver,
                         std::move(handlers.navigationFinished));
        QObject::connect(pane, &T::historyChanged, receiver, std::move(handlers.historyChanged));
        QObject::connect(pane, &T::fullScreenRequested, receiver,
                         std::move(handlers.fullScreenRequested));
        return BrowserPaneParts{pane, pane};
    };
}

// The web engine pane, WebView.
BrowserPaneFactory defaultBrowserPane();

// What the main window is made with. The defaults are the program's own: the service host of
// the build, "Sorvel.ini" and "log_search.ini" in the user's settings folder (configDir()), the
// web engine pane. Made after the application object (the program's directory is read then).
struct MainWindowOptions {
    ServiceHost serviceHost;
    QString settingsFilePath;
    // A bare name is taken from the program's directory; a name with a directory part is used
    // as it is.
    QString historyFileName;
    BrowserPaneFactory createBrowserPane;

    MainWindowOptions();
};

// The main window: the tool bar with the keyword box, the result column, the browser pane, the
// status bar and the menus. It holds the search controller and is its view: what the search
// hands over goes to the result column, the captions and the status bar. The settings dialog
// is attached after construction (start-up creates it second) and must outlive the window's
// use. Every widget and action has an object name (its member's name without "m_"), by which
// tests find it.
class MainWindow final : public QMainWindow, public ISearchView {
    Q_OBJECT
public:
    explicit MainWindow(const MainWindowOptions& options = MainWindowOptions(),
                        QWidget* parent = nullptr);
    ~MainWindow() override;
    Q_DISABLE_COPY_MOVE(MainWindow)

    void setSearchSettingsDialog(SearchSettingsDialog& dialog) { m_settingsDialog = &dialog; }

    SearchController& searchController() { return *m_controller; }
    ResultColumn& resultColumn() { return *m_resultColumn; }

    // Whether the first activation has loaded the settings file.
    bool settingsLoaded() const { return m_settingsLoaded; }
    // Runs at every activation and acts at the first only: loads the settings file into the
    // window, the dialog and the search settings, applies them and searches.
    void loadSettings();
    // Saves the settings file (read first when no activation has read it yet); raises
    // ProfileWriteError when it cannot be written.
    void saveSettings();

    // A search that a start of the program asks for: the keyword goes into the keyword box and
    // is searched for as soon as the settings are applied, searches are not held and no dialog
    // is open; a page on its way is dropped for it. A later call replaces a search still
    // waiting. An empty keyword asks for none.
    void searchFor(const QString& keyword);
    // While held (the service is still starting), a search waits as searchFor() makes one wait;
    // the last one asked for runs once they are let go.
    void holdSearches(bool held);

    // ISearchView
    void setPagingEnabled(bool firstAndPrevious, bool nextAndLast) override;
    void setStopEnabled(bool enabled) override;
    void clearResults() override;
    void setResultRange(int slotCount) override;
    void showResult(int index, const SearchResult& result) override;
    QSize pictureSize() const override;
    void showPicture(int index, const QImage& picture) override;
    void showStandIn(int index) override;
    void markViewed(int index) override;
    void setResultCaption(const QString& text) override;
    void setPageLabels(const QString& text) override;
    void setLoadStatus(const QString& text) override;
    void addToHistory(const QString& keyword) override;
    void openPage(const QString& url, const QString& title) override;

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // The parts of the window; each menu connects its actions as it makes them.
    void createToolBar();
    QTabWidget* createPages();
    void createStatusBar();
    void createWebMenu();
    void createViewMenu();
    void createSearchMenu();
    void createHelpMenu();
    QMenu* addMenu(const char* name, const char* caption);

    // The commands.
    // The search command: the keyword box's text, from page 1.
    void search();
    // Shows the settings dialog (once the settings are loaded) and applies them after OK.
    void editSearchSettings();
    // Copies the dialog's settings into the search settings and searches from page 1.
    void applySearchSettings();
    void showTopPage();
    void openPageInDefaultBrowser();
    void mailPageLink();
    void setToolBarVisible(bool visible);
    void copyPageAddress();
    void focusKeywordBox();
    void showAbout();
    void playResult(const QString& url);
    void runPendingSearch();

    // The pane's notices.
    void handleNavigationFinished();
    void updateHistoryCommands();

    void centreAtDesignSize();
    QString topPageUrl() const;

    MainWindowOptions m_options;
    std::unique_ptr<SearchController> m_controller;
    SearchSettingsDialog* m_settingsDialog = nullptr;
    QString m_baseCaption;
    bool m_settingsLoaded = false;
    bool m_searchesHeld = false;
    bool m_shown = false;
    QSize m_placedSize;
    QString m_pendingKeyword;

    QAction* m_openInBrowserAction = nullptr;
    QAction* m_mailLinkAction = nullptr;
    QAction* m_copyPageAddressAction = nullptr;
    QAction* m_quitAction = nullptr;
    QAction* m_showToolBarAction = nullptr;
    QAction* m_showStatusBarAction = nullptr;
    QAction* m_backAction = nullptr;
    QAction* m_forwardAction = nullptr;
    QAction* m_reloadAction = nullptr;
    QAction* m_fullScreenAction = nullptr;
    QAction* m_searchAction = nullptr;
    QAction* m_stopAction = nullptr;
    QAction* m_searchSettingsAction = nullptr;
    QAction* m_clearHistoryAction = nullptr;
    QAction* m_focusKeywordAction = nullptr;
    QAction* m_firstPageAction = nullptr;
    QAction* m_previousPageAction = nullptr;
    QAction* m_nextPageAction = nullptr;
    QAction* m_lastPageAction = nullptr;
    QAction* m_topPageAction = nullptr;
    QAction* m_makerSiteAction = nullptr;
    QAction* m_softwareInfoAction = nullptr;
    QAction* m_aboutAction = nullptr;

    QFrame* m_toolBar = nullptr;
    HistoryComboBox* m_keywordBox = nullptr;
    QToolButton* m_searchButton = nullptr;
    QToolButton* m_searchSettingsButton = nullptr;
    QToolButton* m_topPageButton = nullptr;
    QToolButton* m_stopButton = nullptr;

    QStatusBar* m_statusBar = nullptr;
    // The load's progress, two panels the design leaves empty, the address of the pane's page.
    QList<QLabel*> m_statusPanels;

    ResultColumn* m_resultColumn = nullptr;
    IBrowserPane* m_browserPane = nullptr;
    PaneFullScreen* m_paneFullScreen = nullptr;

    // The context of every connection from a widget to a command. It goes first when the window
    // is destroyed, so that no notice of a widget reaches the search controller or the window
    // once they are gone (the widgets themselves go last, with the QWidget base).
    QObject m_entryPoints;
};
