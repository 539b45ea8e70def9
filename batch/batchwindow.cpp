/*
 * Lets a user gather documents, choose how they are translated, see an estimate, run the batch and
 * read a summary. Paths from dialogs and drops go through addPaths to a lister on a worker thread
 * and come back to listed(), which fills the list model that the table, the estimate and the run
 * share. Nearly every setting changed asks for a new estimate, and start() hands the same options,
 * read from the widgets, to the run controller. The m_running flag, changed through setRunning(),
 * decides what may be edited. The run controller reports back by signals, and runEnded() is where
 * a finished run, a waiting close and a waiting logout come together.
 */
#include "batch/batchwindow.h"

#include "batch/dialogs.h"
#include "batch/documentlist.h"
#include "batch/estimatecontroller.h"
#include "batch/review.h"
#include "batch/runcontroller.h"
#include "batch/settings.h"
#include "batch/words.h"
#include "batch/workers.h"
#include "engine/outputs/outputnames.h"
#include "engine/report/report.h"
#include "engine/run/inputs.h"
#include "secrets/secretstore.h"
#include "service/clock.h"
#include "service/languages.h"
#include "service/tiers.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QTableView>
#include <QTextCursor>
#include <QThread>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

namespace batch {

namespace {

    // The session is logging out and asks its programs to close.
    bool savingSession()
    {
        // The cast gives null when there is no application object or it is not a GUI one, and the
        // answer is then false.
        const auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
        return application && application->isSavingSession();
    }

} // namespace

// The 900 × 680 floor holds even on a screen too small for it, since expandedTo() only enlarges.
// With 1920 × 1040 available, 60% of the width is 1152, capped at 1100, and 85% of the height is
// 884, so the window opens at 1100 × 884. With 1366 × 728 the shares are 819 × 618 and the floor
// wins in both directions.
QSize BatchWindow::defaultSize()
{
    // 900 × 680 is where every setting fits; a larger screen gives the list and the summary more rows.
    QSize size(900, 680);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect room = screen->availableGeometry();
        size = size.expandedTo(QSize(qMin(room.width() * 6 / 10, 1100), qMin(room.height() * 85 / 100, 960)));
    }
    return size;
}

// Pairs each story kind with its label in the order storyKinds() gives, which is also the order of
// the boxes in the window.
QList<QPair<ooxml::StoryKind, QString>> partChoices()
{
    QList<QPair<ooxml::StoryKind, QString>> choices;
    for (const ooxml::StoryKindInfo &kind : ooxml::storyKinds())
        choices.append({ kind.kind, engine::kindLabel(kind.kind) });
    return choices;
}

// Delegates with the steady clock; the other constructor takes the clock from its caller, so the
// run's timing can be driven from outside.
BatchWindow::BatchWindow(QWidget *parent)
    : BatchWindow(service::steadyClock(), parent)
{
}

// The lister gets no parent because Qt refuses to move an object with a parent to another thread.
// The callbacks given to the estimate and run controllers read m_running and the estimate when
// they are called, so they see the current values rather than those at construction.
BatchWindow::BatchWindow(service::Clock &clock, QWidget *parent)
    : QWidget(parent)
    , m_workerThread(new QThread(this))
    , m_lister(new Lister)
    , m_list(new DocumentList(this))
    , m_estimates(new EstimateController(
          m_list, m_workerThread, [this] { return m_running; }, this))
    , m_run(new RunController(
          clock, m_list, [this] { return m_estimates->estimate(); }, this))
{
    connect(m_list, &DocumentList::stateChanged, this, &BatchWindow::rowChanged);
    // Types carried by a signal from one thread to another must be registered, because a queued
    // connection stores copies of the arguments and otherwise drops the call with a warning.
    qRegisterMetaType<batch::Listing>();
    qRegisterMetaType<service::TranslateError>();
    qRegisterMetaType<engine::SentCounts>();
    qRegisterMetaType<QList<engine::DocumentReport>>();
    qRegisterMetaType<engine::Progress>();
    qRegisterMetaType<engine::DocumentReport>();
    qRegisterMetaType<engine::DocumentProgress>();
    qRegisterMetaType<engine::CredentialCheck>();

    m_lister->moveToThread(m_workerThread);
    // The lister lives in the worker thread, so it is deleted as that thread finishes rather than
    // by the window's destructor.
    connect(m_workerThread, &QThread::finished, m_lister, &QObject::deleteLater);
    connect(m_lister, &Lister::listed, this, &BatchWindow::listed);
    // The label is looked up when the signal arrives, so connecting before buildWidgets() has
    // created it works as long as no text is sent until then. The same holds for the progress and
    // summary connections below.
    connect(m_estimates, &EstimateController::textChanged, this,
        [this](const QString &text) { m_estimateLabel->setText(text); });
    connect(m_estimates, &EstimateController::updated, this, &BatchWindow::estimateUpdated);
    connect(m_run, &RunController::statusChanged, this,
        [this](const QString &text) { m_progressText->setText(text); });
    connect(m_run, &RunController::progressChanged, this,
        [this](int permille) { m_progress->setValue(permille); });
    connect(m_run, &RunController::summaryLine, this,
        [this](const QString &line) { m_summary->appendPlainText(line); });
    connect(m_run, &RunController::refused, this, &BatchWindow::runRefused);
    connect(m_run, &RunController::finished, this, &BatchWindow::runEnded);
    m_workerThread->start();

    // Logging out closes the window without a question: the answers on their way are stored first.
    if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        // Both signals may arrive in one shutdown; finishRun() returns at once when no run is
        // going, so the second call costs nothing.
        connect(application, &QGuiApplication::commitDataRequest, this, &BatchWindow::finishRun);
        connect(application, &QGuiApplication::aboutToQuit, this, &BatchWindow::finishRun);
    }

    setWindowTitle(QStringLiteral("DOCX 批量翻译"));
    setAcceptDrops(true);
    // The order matters: the widgets must exist before settings are put into them, and the
    // settings must be in place before the estimate reads them. Loading asks for no estimates of
    // its own, so a single request at the end covers them all.
    buildWidgets();
    loadSettings();
    setRunning(false);
    requestEstimate();
}

BatchWindow::~BatchWindow()
{
    // Deleted by hand, and first, because its signals write to child widgets and it uses the list
    // and the estimate controller, all of which still exist here. Left to QWidget's destructor,
    // the order among the children would decide that.
    delete m_run; // stops the run going, if any
    m_workerThread->quit();
    // A QThread destroyed while still running aborts the program, so the destructor blocks until
    // the listing or other work in hand returns.
    m_workerThread->wait();
}

// Builds the widgets from top to bottom and connects the settings last, so that filling the boxes
// asks for no estimates. Widgets that other methods read or disable are kept in members; m_layouts
// and m_parts pair each box with the value it stands for, which lets loadSettings() and settings()
// go through them without knowing the kinds.
void BatchWindow::buildWidgets()
{
    // The list above, the settings and the run below; the user moves the line between them.
    auto *layout = new QVBoxLayout(this);
    m_splitter = new QSplitter(Qt::Vertical, this);
    m_splitter->setObjectName(QStringLiteral("splitter"));
    m_splitter->setChildrenCollapsible(false);
    auto *top = new QWidget(m_splitter);
    auto *topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    auto *bottom = new QWidget(m_splitter);
    auto *bottomLayout = new QVBoxLayout(bottom);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    m_splitter->addWidget(top);
    m_splitter->addWidget(bottom);
    // A taller window gives rows to both the list and the summary.
    m_splitter->setStretchFactor(0, 2);
    // Extra height is shared two to one: 90 more pixels give about 60 to the list and 30 to the
    // part below.
    m_splitter->setStretchFactor(1, 1);
    layout->addWidget(m_splitter);

    m_table = new QTableView(this);
    m_table->setModel(m_list);
    // The status takes what the other columns leave, so that a reason reads whole more often; the
    // tooltip holds it whole when it does not fit.
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // This must follow the call for the whole header, which would otherwise set the status column
    // back to Interactive.
    m_table->horizontalHeader()->setSectionResizeMode(DocumentList::StatusColumn, QHeaderView::Stretch);
    m_table->horizontalHeader()->setStretchLastSection(false);
    m_table->setColumnWidth(DocumentList::NameColumn, 220);
    m_table->setColumnWidth(DocumentList::CharactersColumn, 90);
    m_table->setColumnWidth(DocumentList::OutputColumn, 240);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->setVisible(false);
    m_table->setAcceptDrops(false); // drops go to the window
    // Paths keep their start and their file name when the column is narrow.
    m_table->setTextElideMode(Qt::ElideMiddle);
    m_table->setWordWrap(false);
    topLayout->addWidget(m_table, 1);
    // Delete removes the selected rows, as the button does.
    auto *deleteRows = new QShortcut(QKeySequence::Delete, m_table);
    // The shortcut works only while the table itself has the focus, so Delete in a text field
    // still deletes a character there.
    deleteRows->setContext(Qt::WidgetShortcut);
    connect(deleteRows, &QShortcut::activated, this, &BatchWindow::removeSelected);

    auto *listButtons = new QHBoxLayout;
    auto *addFiles = new QPushButton(QStringLiteral("添加文件…"), this);
    auto *addFolder = new QPushButton(QStringLiteral("添加文件夹…"), this);
    // Remove and clear are kept in members because setRunning() disables them; the two add buttons
    // stay enabled during a run and need none.
    auto *remove = m_remove = new QPushButton(QStringLiteral("移除"), this);
    auto *clear = m_clear = new QPushButton(QStringLiteral("清空"), this);
    addFiles->setObjectName(QStringLiteral("addFiles"));
    addFolder->setObjectName(QStringLiteral("addFolder"));
    remove->setObjectName(QStringLiteral("remove"));
    clear->setObjectName(QStringLiteral("clear"));
    connect(addFiles, &QPushButton::clicked, this, &BatchWindow::chooseFiles);
    connect(addFolder, &QPushButton::clicked, this, &BatchWindow::chooseFolder);
    connect(remove, &QPushButton::clicked, this, &BatchWindow::removeSelected);
    connect(clear, &QPushButton::clicked, this, &BatchWindow::clearList);
    for (QPushButton *button : { addFiles, addFolder, remove, clear })
        listButtons->addWidget(button);
    listButtons->addStretch(1);
    topLayout->addLayout(listButtons);

    m_estimateLabel = new QLabel(this);
    m_estimateLabel->setObjectName(QStringLiteral("estimate"));
    m_estimateLabel->setWordWrap(true);
    // Room for two lines, so that the list and the settings stay put when the estimate changes length.
    m_estimateLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Two line heights are a minimum, not a limit: with word wrap on, a longer estimate can still
    // make the label grow.
    m_estimateLabel->setMinimumHeight(2 * m_estimateLabel->fontMetrics().lineSpacing());
    topLayout->addWidget(m_estimateLabel);

    auto *settings = new QGroupBox(QStringLiteral("设置"), this);
    auto *form = new QGridLayout(settings);
    m_appid = new QLineEdit(settings);
    m_appid->setObjectName(QStringLiteral("appid"));
    m_secret = new QLineEdit(settings);
    m_secret->setObjectName(QStringLiteral("secret"));
    m_secret->setEchoMode(QLineEdit::Password);
    m_secret->setPlaceholderText(QStringLiteral("保存在系统的凭据存储中，与另一个窗口共用"));
    m_from = new QComboBox(settings);
    m_to = new QComboBox(settings);
    // Automatic detection is offered for the source only; a target has to be a definite language.
    // The second argument is the code that settings() reads back and loadSettings() searches for,
    // so the visible label can change freely.
    m_from->addItem(QStringLiteral("自动检测"), QStringLiteral("auto"));
    for (const service::Language &language : service::languages()) {
        const QString code = QLatin1String(language.code);
        const QString label
            = QString::fromUtf8(language.name) + QStringLiteral("（") + code + QStringLiteral("）");
        m_from->addItem(label, code);
        m_to->addItem(label, code);
    }
    m_from->setObjectName(QStringLiteral("from"));
    m_to->setObjectName(QStringLiteral("to"));
    // One box per layout; each ticked one is saved from the same translations, at no extra cost.
    auto *layouts = new QHBoxLayout;
    for (const engine::LayoutInfo &info : engine::layouts()) {
        auto *box = new QCheckBox(QString::fromUtf8(info.chinese), settings);
        box->setObjectName(QStringLiteral("layout-") + QLatin1String(info.name));
        // The bilingual box starts ticked, which gives a first start its layout before any
        // settings are loaded.
        box->setChecked(info.layout == engine::Layout::Bilingual);
        layouts->addWidget(box);
        m_layouts.append({ info.layout, box });
    }
    layouts->addStretch(1);
    m_tier = new QComboBox(settings);
    m_tier->setObjectName(QStringLiteral("tier"));
    // The tier's name is the stored value, while the label shows its request rate and size limit;
    // settings() reads the name, never the text.
    for (const service::Tier &tier : service::tiers())
        m_tier->addItem(QStringLiteral("%1（每秒 %2 次请求，每次 %3 字符）")
                            .arg(QString::fromUtf8(tier.label))
                            .arg(tier.qps)
                            .arg(engine::number(tier.maxChars)),
            QLatin1String(tier.name));
    // Rows of six, so that a new kind of text adds a row rather than widening the window.
    const int partsPerRow = 6;
    auto *parts = new QGridLayout;
    for (const auto &choice : partChoices()) {
        auto *box = new QCheckBox(choice.second, settings);
        box->setChecked(true);
        // The number of boxes so far gives the position: the eighth box has index 7, so it lands
        // in row 1, column 1, both counted from zero.
        const int index = m_parts.size();
        parts->addWidget(box, index / partsPerRow, index % partsPerRow);
        m_parts.append({ choice.first, box });
    }
    // Column 6 holds no box and takes the spare width, so the boxes stay together on the left.
    parts->setColumnStretch(partsPerRow, 1);
    m_termBase = new QCheckBox(QStringLiteral("使用术语库（在翻译服务的管理控制台中维护）"), settings);
    m_inlineFormatting = new QCheckBox(QStringLiteral("保留粗体、斜体和链接"), settings);
    m_inlineFormatting->setChecked(true);
    m_output = new QLineEdit(settings);
    m_output->setObjectName(QStringLiteral("output"));
    m_chooseOutput = new QPushButton(QStringLiteral("选择…"), settings);
    m_chooseOutput->setObjectName(QStringLiteral("chooseOutput"));
    connect(m_chooseOutput, &QPushButton::clicked, this, &BatchWindow::chooseOutput);
    auto *outputRow = new QHBoxLayout;
    outputRow->addWidget(m_output, 1);
    outputRow->addWidget(m_chooseOutput);

    // The row number goes up in the last cell of each row, so a new row can be put between two
    // others without renumbering.
    int row = 0;
    form->addWidget(new QLabel(QStringLiteral("APPID"), settings), row, 0);
    form->addWidget(m_appid, row, 1);
    form->addWidget(new QLabel(QStringLiteral("密钥"), settings), row, 2);
    form->addWidget(m_secret, row++, 3);
    form->addWidget(new QLabel(QStringLiteral("源语言"), settings), row, 0);
    form->addWidget(m_from, row, 1);
    form->addWidget(new QLabel(QStringLiteral("目标语言"), settings), row, 2);
    form->addWidget(m_to, row++, 3);
    form->addWidget(new QLabel(QStringLiteral("译文形式"), settings), row, 0);
    form->addLayout(layouts, row, 1);
    form->addWidget(new QLabel(QStringLiteral("账户等级"), settings), row, 2);
    form->addWidget(m_tier, row++, 3);
    // The label stands beside the first row of boxes, as tall as a box so that their texts line up.
    auto *partsLabel = new QLabel(QStringLiteral("翻译范围"), settings);
    // This reads the first box, so partChoices() must give at least one kind.
    partsLabel->setMinimumHeight(m_parts.first().second->sizeHint().height());
    form->addWidget(partsLabel, row, 0, Qt::AlignTop);
    form->addLayout(parts, row++, 1, 1, 3);
    form->addWidget(m_termBase, row, 1);
    form->addWidget(m_inlineFormatting, row++, 3);
    form->addWidget(new QLabel(QStringLiteral("输出文件夹"), settings), row, 0);
    form->addLayout(outputRow, row++, 1, 1, 3);
    form->setColumnStretch(1, 1);
    form->setColumnStretch(3, 1);
    bottomLayout->addWidget(settings);

    auto *runRow = new QHBoxLayout;
    m_start = new QPushButton(QStringLiteral("开始"), this);
    m_stop = new QPushButton(QStringLiteral("停止"), this);
    m_openOutput = new QPushButton(QStringLiteral("打开输出文件夹"), this);
    m_start->setObjectName(QStringLiteral("start"));
    m_stop->setObjectName(QStringLiteral("stop"));
    m_openOutput->setObjectName(QStringLiteral("openOutput"));
    connect(m_start, &QPushButton::clicked, this, &BatchWindow::start);
    connect(m_stop, &QPushButton::clicked, this, &BatchWindow::stop);
    connect(m_openOutput, &QPushButton::clicked, this, &BatchWindow::openOutputFolder);
    m_progress = new QProgressBar(this);
    // The bar counts in thousandths, the unit progressChanged sends: 250 is a quarter done.
    m_progress->setRange(0, 1000);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    runRow->addWidget(m_start);
    runRow->addWidget(m_stop);
    runRow->addWidget(m_progress, 1);
    runRow->addWidget(m_openOutput);
    // Options and documents are passed as functions, so an export or import uses what the window
    // shows at that moment.
    m_review = new ReviewActions(
        this, [this] { return runOptions(); }, [this] { return documents(); });
    // A rebuild locks the window through the same m_running flag as a translation. Code that must
    // tell the two apart asks runGoing().
    connect(m_review, &ReviewActions::rebuildStarted, this, [this] { setRunning(true); });
    connect(m_review, &ReviewActions::finished, this, [this] { setRunning(false); });
    runRow->addWidget(m_review->exportButton());
    runRow->addWidget(m_review->importButton());
    bottomLayout->addLayout(runRow);
    m_progressText = new QLabel(this);
    m_progressText->setObjectName(QStringLiteral("progressText"));
    bottomLayout->addWidget(m_progressText);

    m_summary = new QPlainTextEdit(this);
    m_summary->setObjectName(QStringLiteral("summary"));
    m_summary->setReadOnly(true);
    m_summary->setPlaceholderText(
        QStringLiteral("翻译结束后，这里显示保存了几个文档、发送了多少字符、费用，以及每种内容翻译了多少。"));
    // Beyond 2000 lines the oldest are dropped, which bounds the memory used when the window stays
    // open over many runs.
    m_summary->setMaximumBlockCount(2000);
    m_summary->setMinimumHeight(6 * m_summary->fontMetrics().lineSpacing());
    bottomLayout->addWidget(m_summary, 1);

    for (const auto &layout : qAsConst(m_layouts)) {
        // Unticking the last box ticks it again from inside its own signal. This handler is
        // connected before settingsChanged, and Qt calls slots in the order of connection, so the
        // estimate is asked for with the tick restored and never with an empty set of layouts.
        connect(layout.second, &QCheckBox::toggled, this, [this, box = layout.second](bool checked) {
            // At least one layout stays ticked.
            const bool any = std::any_of(m_layouts.cbegin(), m_layouts.cend(),
                [](const QPair<engine::Layout, QCheckBox *> &l) { return l.second->isChecked(); });
            if (!checked && !any)
                box->setChecked(true);
        });
        connect(layout.second, &QCheckBox::toggled, this, &BatchWindow::settingsChanged);
    }
    // Connected only after the boxes are filled, since adding the first item to an empty combo box
    // already changes its current index.
    for (QComboBox *box : { m_from, m_to, m_tier })
        connect(
            box, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &BatchWindow::settingsChanged);
    for (const auto &part : qAsConst(m_parts))
        connect(part.second, &QCheckBox::toggled, this, &BatchWindow::settingsChanged);
    for (QCheckBox *box : { m_termBase, m_inlineFormatting })
        connect(box, &QCheckBox::toggled, this, &BatchWindow::settingsChanged);
    // The folder counts when Enter is pressed or the field loses the focus, not at each key, so a
    // half-typed path starts no estimate. A text set by code does not send this signal; see
    // chooseOutput().
    connect(m_output, &QLineEdit::editingFinished, this, &BatchWindow::settingsChanged);
    // Enter in a field moves on to the next one and never starts a run; Enter on a button that has the
    // focus presses it, as Space does.
    connect(m_appid, &QLineEdit::returnPressed, m_secret, [this] { m_secret->setFocus(Qt::TabFocusReason); });
    connect(m_secret, &QLineEdit::returnPressed, m_from, [this] { m_from->setFocus(Qt::TabFocusReason); });
    // This has to come after the last button is created, the review buttons included, because it
    // reaches only those that exist now.
    for (QPushButton *button : findChildren<QPushButton *>())
        button->setAutoDefault(true);
    const QSize size = defaultSize();
    resize(size);
    // At 900 × 680 the list takes the room the settings and the summary leave at their least; a third
    // of any more height goes to the summary. The user moves the line from there, and the window keeps
    // where it was.
    const int lower = bottom->minimumSizeHint().height() + qMax(0, size.height() - 680) / 3;
    // With a height of 884 the lower part gets a third of the extra 204, so 68 pixels above its
    // least height. The upper size stays at 1 or more even if the lower part alone needs more than
    // the window has.
    m_splitter->setSizes({ qMax(1, size.height() - lower), lower });
}

void BatchWindow::loadSettings()
{
    // While this is set, settingsChanged() does nothing; otherwise each widget filled below would
    // ask for its own estimate from settings half loaded.
    m_loading = true;
    const Settings kept = Settings::load();
    m_appid->setText(kept.appid);
    // With no stored secret the field stays empty and shows its placeholder.
    if (const std::optional<QString> secret = secrets::readSecret())
        m_secret->setText(*secret);
    // A stored value that the box does not offer leaves the present choice alone, so an old or
    // edited settings entry cannot leave the box blank.
    auto select = [](QComboBox *box, const QVariant &value) {
        const int index = box->findData(value);
        if (index >= 0)
            box->setCurrentIndex(index);
    };
    select(m_from, kept.from);
    select(m_to, kept.to);
    // The remembered boxes are ticked before the others are cleared: at least one box stays ticked at
    // every step, so clearing first would tick the first box again.
    for (const bool ticked : { true, false }) {
        // When no remembered layout matches a box, the clearing pass unticks the one ticked at
        // construction, and the handler in buildWidgets() ticks it again, so that default remains.
        for (const auto &layout : qAsConst(m_layouts)) {
            if (kept.layouts.contains(layout.first) == ticked)
                layout.second->setChecked(ticked);
        }
    }
    if (std::none_of(m_layouts.cbegin(), m_layouts.cend(),
            [](const QPair<engine::Layout, QCheckBox *> &l) { return l.second->isChecked(); }))
        m_layouts.first().second->setChecked(true);
    select(m_tier, kept.tier);
    for (const auto &part : qAsConst(m_parts))
        part.second->setChecked(kept.parts.contains(part.first));
    m_termBase->setChecked(kept.termBase);
    m_inlineFormatting->setChecked(kept.inlineFormatting);
    m_output->setText(kept.outputDir);
    // These states replace the sizes buildWidgets() has just set, so they must be restored after
    // it. On a first start they are empty and the defaults stand.
    if (!kept.geometry.isEmpty())
        restoreGeometry(kept.geometry);
    if (!kept.columns.isEmpty())
        m_table->horizontalHeader()->restoreState(kept.columns);
    if (!kept.splitter.isEmpty())
        m_splitter->restoreState(kept.splitter);
    m_loading = false;
}

// Reads the widgets afresh at each call, so the estimate, the choice of rows and the run cannot
// work from different copies. The secret is not part of the result; start() reads it straight from
// its field.
Settings BatchWindow::settings() const
{
    Settings shown;
    shown.appid = m_appid->text().trimmed();
    shown.from = m_from->currentData().toString();
    shown.to = m_to->currentData().toString();
    // Emptied first so that the list holds just the ticked boxes, whatever a new Settings starts
    // with; the parts below are treated the same way.
    shown.layouts.clear();
    for (const auto &layout : m_layouts) {
        if (layout.second->isChecked())
            shown.layouts.append(layout.first);
    }
    shown.tier = m_tier->currentData().toString();
    shown.parts.clear();
    for (const auto &part : m_parts) {
        if (part.second->isChecked())
            shown.parts.append(part.first);
    }
    shown.termBase = m_termBase->isChecked();
    shown.inlineFormatting = m_inlineFormatting->isChecked();
    shown.outputDir = m_output->text();
    return shown;
}

// Adds to the shown settings the window's layout: its geometry, column widths and splitter
// position. The flag says whether the APPID may be stored too: start() passes false, and
// closeEvent() passes true.
void BatchWindow::saveSettings(bool withAppid) const
{
    Settings shown = settings();
    shown.geometry = saveGeometry();
    shown.columns = m_table->horizontalHeader()->saveState();
    shown.splitter = m_splitter->saveState();
    // An APPID that the service has refused is not stored even when the caller allows it, so a
    // mistyped one does not come back at the next start.
    shown.save(withAppid && shown.appid != m_run->refusedAppid());
}

// Called when a run ends and when the window closes, so that listed() can show a document as saved
// when it is added again later.
void BatchWindow::keepSavedRows() const
{
    Settings::keepSavedDocuments(m_list->savedDocuments(), m_list->documents());
}

QString BatchWindow::outputFolder() const
{
    return m_output->text().trimmed();
}

// The estimate, documentsToRun() and start() all take their options from here, which is why the
// rows priced are the rows sent.
engine::FastRunOptions BatchWindow::runOptions() const
{
    return settings().runOptions();
}

// Returns at once; the listing runs on the worker thread, so a large folder does not freeze the
// window. The result arrives later in listed(), which ends with listingDone. An empty list, as
// from a drop without local files, is not sent on and gives no listingDone.
void BatchWindow::addPaths(const QStringList &paths)
{
    if (paths.isEmpty())
        return;
    Lister *lister = m_lister;
    QMetaObject::invokeMethod(
        lister, [lister, paths] { lister->list(paths); }, Qt::QueuedConnection);
}

// Takes the lister's result in steps: new documents join the list, rows saved earlier get their
// state back, and whatever could not be added is reported. It may arrive during a run, and
// m_running tells the list so.
void BatchWindow::listed(const Listing &listing)
{
    const QHash<QString, SavedDocument> kept = Settings::savedDocuments();
    QStringList added;
    for (const QString &path : listing.documents) {
        // A document already listed keeps its row and state, so adding a folder twice brings in
        // only what is new.
        if (!m_list->contains(path))
            added.append(path);
    }
    m_list->append(added, m_running);
    for (const QString &path : qAsConst(added)) {
        // During a run the added rows are not given their earlier state back.
        if (!m_running && kept.contains(path))
            m_list->restore(path, kept.value(path));
    }
    // Other Word files of a folder are named, so that none vanishes without a word.
    if (!listing.otherWordFiles.isEmpty()) {
        QStringList names;
        QStringList macroDecks;
        QStringList macroBooks;
        // The conditional picks the list that receives the file name. The ending is compared
        // without regard to case, so "Plan.PPTM" counts as a presentation with macros; anything
        // that is neither .pptm nor .xlsm goes to the Word list.
        for (const QString &path : listing.otherWordFiles)
            (path.endsWith(QLatin1String(".pptm"), Qt::CaseInsensitive)          ? macroDecks
                    : path.endsWith(QLatin1String(".xlsm"), Qt::CaseInsensitive) ? macroBooks
                                                                                 : names)
                .append(QFileInfo(path).fileName());
        if (!names.isEmpty())
            m_summary->appendPlainText(
                QStringLiteral("未添加 %1 个不是 .docx 的 Word 文件（另存为 .docx 后才能翻译）：%2")
                    .arg(names.size())
                    .arg(names.join(QStringLiteral("、"))));
        if (!macroDecks.isEmpty())
            m_summary->appendPlainText(
                QStringLiteral("未添加 %1 个含有宏的 PowerPoint 演示文稿（另存为 .pptx 后才能翻译）：%2")
                    .arg(macroDecks.size())
                    .arg(macroDecks.join(QStringLiteral("、"))));
        if (!macroBooks.isEmpty())
            m_summary->appendPlainText(
                QStringLiteral("未添加 %1 个含有宏的 Excel 工作簿（另存为 .xlsx 后才能翻译）：%2")
                    .arg(macroBooks.size())
                    .arg(macroBooks.join(QStringLiteral("、"))));
    }
    // Problems are gathered into one message, so three missing paths open one box and not three.
    QStringList problems;
    for (const QString &folder : listing.emptyFolders)
        problems.append(
            inputErrorWords({ engine::InputError::Kind::NoDocuments, QDir::toNativeSeparators(folder) }));
    for (const QString &path : listing.missing)
        problems.append(QStringLiteral("找不到文件或文件夹：") + QDir::toNativeSeparators(path));
    if (!problems.isEmpty())
        showMessage(QMessageBox::Information, problems.join(QLatin1Char('\n')));
    // A listing that found no documents leaves the estimate as it was.
    if (!listing.documents.isEmpty())
        requestEstimate();
    // Sent for every listing, including one that added nothing, and after the rows are in place,
    // so a listener can read the list at once.
    emit listingDone();
}

QStringList BatchWindow::documents() const
{
    return m_list->documents();
}

BatchWindow::RowState BatchWindow::rowState(const QString &path) const
{
    return m_list->state(path);
}

// Rows count as saved only for the settings they were saved under. The key is made from the
// present options, so changing them can bring saved rows back into the run.
QStringList BatchWindow::documentsToRun() const
{
    return m_list->toRun(Settings::key(runOptions()));
}

// The listed rows less those to run: 12 listed and 9 to run gives 3 skipped.
int BatchWindow::skippedAsSaved() const
{
    return documents().size() - documentsToRun().size();
}

bool BatchWindow::isRunning() const
{
    return m_running;
}

BatchWindow::Estimate BatchWindow::estimate() const
{
    return m_estimates->estimate();
}

bool BatchWindow::estimateReady() const
{
    return m_estimates->ready();
}

// The single way in for changed settings; it is silent while loadSettings() fills the widgets.
void BatchWindow::settingsChanged()
{
    if (!m_loading)
        requestEstimate();
}

void BatchWindow::requestEstimate()
{
    m_estimates->request(runOptions());
}

void BatchWindow::openOutputFolder()
{
    const QString folder = outputFolder();
    if (!QFileInfo(folder).isDir()) {
        showMessage(QMessageBox::Information,
            QStringLiteral("输出文件夹还不存在：%1").arg(QDir::toNativeSeparators(folder)));
        return;
    }
    // The answer may come after the window is gone. The guarded pointer turns null then, and the
    // folder is copied into the callback, so neither depends on the window still being there.
    const QPointer<BatchWindow> window(this);
    dialogs().showFolder(folder, [window, folder](bool shown) {
        if (!shown && window)
            window->showMessage(QMessageBox::Information,
                QStringLiteral("没有找到可以打开文件夹的文件管理器。译文保存在：%1")
                    .arg(QDir::toNativeSeparators(folder)));
    });
}

// Takes the icon as a number and turns it back into a QMessageBox::Icon, so callers must pass one
// of those values.
void BatchWindow::showMessage(int icon, const QString &text)
{
    dialogs().message(this, QMessageBox::Icon(icon), windowTitle(), text);
}

// Everything that can call the run off comes first: the check, then the question about edited
// files. Until both have passed, no settings are saved, the last summary stays readable and
// nothing is sent. The window is locked once the controller has been started.
void BatchWindow::start()
{
    if (m_running)
        return;
    // What the estimate priced: the rows not saved under the settings as they stand.
    const QStringList runDocuments = documentsToRun();
    // Not const, because the answer about edited outputs is written into these options before they
    // go to the run.
    engine::FastRunOptions options = runOptions();
    const QString appid = m_appid->text().trimmed();
    const QString secret = m_secret->text().trimmed();
    using Problem = StartCheck::Problem;
    const StartCheck check
        = RunController::check(documents(), runDocuments, options, appid, secret, outputFolder());
    // Something missing from the work itself is shown as information; missing credentials and
    // folder or name problems are warnings. For credentials the focus also moves to the field to
    // fill in.
    switch (check.problem) {
    case Problem::None:
        break;
    case Problem::AllSaved:
    case Problem::NoDocuments:
    case Problem::NoKinds:
        showMessage(QMessageBox::Information, startCheckWords(check));
        return;
    case Problem::NoAppid:
    case Problem::NoSecretKey:
        showMessage(QMessageBox::Warning, startCheckWords(check));
        (check.problem == Problem::NoAppid ? m_appid : m_secret)->setFocus();
        return;
    case Problem::SameNames:
    case Problem::NoFolder:
    case Problem::Folder:
        showMessage(QMessageBox::Warning, startCheckWords(check));
        return;
    }
    if (!askAboutEditedOutputs(runDocuments, &options))
        return;

    // The APPID is kept once the service accepts it (see RunController::checked), never before.
    saveSettings(false);
    // The previous run's summary is cleared only now, when this run is certain to start.
    m_summary->clear();

    m_run->start(runDocuments, options, appid, secret);
    setRunning(true);
}

// Returns false when the run should not start. Otherwise the answer is left in
// options->job.overwrite; with no edited outputs to ask about, that value is not touched.
bool BatchWindow::askAboutEditedOutputs(const QStringList &runDocuments, engine::FastRunOptions *options)
{
    // Asked once per run, before anything is sent: a person's edits are kept unless they say so.
    const QStringList kept = engine::keptOutputs(*options, runDocuments);
    if (kept.isEmpty())
        return true;
    QStringList names;
    // At most ten names are listed, so the box stays on the screen. With 13 files the text shows
    // ten names and a last line giving the total of 13.
    for (int i = 0; i < kept.size() && i < 10; ++i)
        names.append(QFileInfo(kept.at(i)).fileName());
    if (kept.size() > 10)
        names.append(QStringLiteral("…（共 %1 个）").arg(kept.size()));
    const QString text = QStringLiteral("%1 个已有的译文在本程序保存后被修改过，或不是本程序写的：\n%2\n\n"
                                        "要替换它们吗？选“否”则保留这些文件，新译文另存为带编号的文件名"
                                        "（例如 translated-名称 (2).docx）。")
                             .arg(kept.size())
                             .arg(names.join(QLatin1Char('\n')));
    // No is the default button, so pressing Enter without reading keeps the edited files.
    const QMessageBox::StandardButton answer = dialogs().question(
        this, windowTitle(), text, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::No);
    // Any answer but Yes or No, such as Cancel, calls off the whole run.
    if (answer != QMessageBox::Yes && answer != QMessageBox::No)
        return false;
    options->job.overwrite = answer == QMessageBox::Yes;
    return true;
}

// Only asks the run to stop; the end is reported later through runEnded(), and m_running stays set
// until then. Repeated calls do nothing while a stop is under way, so the closing code can call it
// freely.
void BatchWindow::stop()
{
    if (!m_running || m_run->isStopping())
        return;
    m_stop->setEnabled(false);
    m_run->stop();
}

// Sets the flag and the widgets to match but neither starts nor stops anything. Settings are
// locked during a run, so the window keeps showing the options the run was started with.
void BatchWindow::setRunning(bool running)
{
    m_running = running;
    m_start->setEnabled(!running);
    m_stop->setEnabled(running);
    // The folder can be shown at any time; one that is not there yet says so.
    m_openOutput->setEnabled(true);
    m_chooseOutput->setEnabled(!running);
    if (m_review)
        m_review->setEnabled(!running);
    for (QWidget *widget : std::initializer_list<QWidget *> {
             m_appid, m_secret, m_from, m_to, m_tier, m_termBase, m_inlineFormatting, m_output })
        widget->setEnabled(!running);
    for (const auto &layout : qAsConst(m_layouts))
        layout.second->setEnabled(!running);
    for (const auto &part : qAsConst(m_parts))
        part.second->setEnabled(!running);
    // Rows can be added during a run (they wait for the next), not removed.
    for (QPushButton *button : { m_remove, m_clear })
        button->setEnabled(!running);
}

// Only shows the reason; m_running and the buttons are left as they are here.
void BatchWindow::runRefused(const engine::CredentialCheck &check)
{
    showMessage(QMessageBox::Critical, QStringLiteral("无法开始翻译。\n") + checkWords(check));
}

// The order matters. The running flag is cleared first, so the close() at the end finds no run
// going and asks nothing. The saved rows are stored before runFinished is sent, because that
// signal may release a finishRun() that is holding up a logout.
void BatchWindow::runEnded(const service::TranslateError &stopError)
{
    setRunning(false);
    keepSavedRows();
    // The summary opens at its first line, the documents saved and the cost, however many lines follow.
    m_summary->moveCursor(QTextCursor::Start);
    m_summary->ensureCursorVisible();
    requestEstimate(); // the cache now holds what was paid for
    // Copied and reset before the message box, the signal and close(), which can all run other
    // code, so a wish to close is acted on once and does not carry over to a later run.
    const bool closing = m_closeWhenStopped;
    m_closeWhenStopped = false;
    // The service's sentence says what happened and what to do; the summary says what was kept. A
    // window the user is closing closes without it.
    if (!stopError.ok() && !closing)
        showMessage(QMessageBox::Critical, QStringLiteral("翻译已停止。\n") + errorWords(stopError));
    emit runFinished();
    if (closing)
        close();
}

// The paths removed are also dropped from the stored saved documents, so adding one again starts
// it as a new row.
void BatchWindow::removeSelected()
{
    if (m_running)
        return;
    QList<int> rows;
    for (const QModelIndex &index : m_table->selectionModel()->selectedRows())
        rows.append(index.row());
    const QStringList removed = m_list->removeAt(rows);
    Settings::forgetSavedDocuments(removed);
    if (!rows.isEmpty())
        requestEstimate();
}

void BatchWindow::clearList()
{
    if (m_running)
        return;
    // Must come before the list is cleared, because documents() reads the paths from it.
    Settings::forgetSavedDocuments(documents());
    m_list->clear();
    requestEstimate();
}

void BatchWindow::chooseFiles()
{
    // The filter lists the endings the dialog offers; an empty answer is ignored by addPaths().
    addPaths(dialogs().openFiles(this, QStringLiteral("添加文件"), QString(),
        QStringLiteral(
            "Word 文档、PowerPoint 演示文稿和 Excel 工作簿 (*.docx *.pptx *.ppsx *.potx *.xlsx *.xltx)")));
}

void BatchWindow::chooseFolder()
{
    const QString folder = dialogs().folder(this, QStringLiteral("添加文件夹"), QString());
    if (!folder.isEmpty())
        addPaths({ folder });
}

void BatchWindow::chooseOutput()
{
    if (m_running)
        return;
    const QString folder = dialogs().folder(this, QStringLiteral("输出文件夹"), outputFolder());
    if (folder.isEmpty())
        return;
    // Setting the text from code does not send editingFinished, so settingsChanged() is called by
    // hand on the next line.
    m_output->setText(folder);
    settingsChanged();
}

// Accepts anything that carries URLs, since the cursor should react at once; dropEvent() then
// sorts out which of them are local.
void BatchWindow::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void BatchWindow::dropEvent(QDropEvent *event)
{
    QStringList paths;
    for (const QUrl &url : event->mimeData()->urls()) {
        // Links that are not local files are skipped. If nothing is left, addPaths() does nothing.
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    addPaths(paths);
    event->acceptProposedAction();
}

// True for a translation only. A rebuild also sets m_running, but it sends no runFinished through
// runEnded(), so waiting on it in finishRun() would not end.
bool BatchWindow::runGoing() const
{
    return m_running && !(m_review && m_review->isRebuilding());
}

// Stops the run and does not return until it has ended, for callers that cannot come back later.
// The local event loop keeps signals and timers working meanwhile, which the run needs to finish.
void BatchWindow::finishRun()
{
    if (!runGoing())
        return;
    QEventLoop loop;
    // Connected before stop(), so that an end reported during that call is not missed.
    connect(this, &BatchWindow::runFinished, &loop, &QEventLoop::quit);
    stop();
    // Asked again because stop() may already have ended the run. A quit() before exec() has no
    // effect, so entering the loop then would wait for a signal that has already passed.
    if (runGoing())
        loop.exec();
}

void BatchWindow::closeEvent(QCloseEvent *event)
{
    // The answers to requests on their way are paid for: closing waits for them unless the user says
    // otherwise. Logging out waits without asking.
    if (runGoing()) {
        // The names follow the order of the texts given to choice(), and its answer is compared
        // with them as an index, so the two lists must change together.
        enum { Wait, CloseNow, Cancel };
        const int choice = savingSession()
            ? Wait
            : dialogs().choice(this, windowTitle(), QStringLiteral("翻译仍在进行："),
                { QStringLiteral("等待已发出的请求并保存后关闭"),
                    QStringLiteral("立即关闭（已付费的译文会丢失）"), QStringLiteral("取消") },
                Wait);
        // In a logout the close cannot be put off, so the wait happens here inside finishRun(),
        // and the window then goes on to close.
        if (choice == Wait && savingSession()) {
            finishRun();
        } else if (choice == Wait) {
            // The event is refused and the window stays until the run ends; runEnded() sees this
            // flag and calls close() again. It is set before stop(), so that a run ending at once
            // still finds it.
            m_closeWhenStopped = true;
            stop();
            m_progressText->setText(QStringLiteral("正在等待已发出的请求，保存后关闭…"));
            event->ignore();
            return;
        } else if (choice != CloseNow) {
            // Cancel, or an answer that is none of the choices, leaves both the window and the run
            // as they were.
            event->ignore();
            return;
        } else {
            // The run is let go: quitting does not wait for it either.
            stop();
            // With the flag cleared, runGoing() is false, so the finishRun() called when the
            // application quits returns without waiting.
            setRunning(false);
        }
    }
    // Reached only when the window really closes, after any wait, so the rows saved by the last
    // answers are stored too.
    saveSettings(true);
    keepSavedRows();
    stop();
    event->accept();
}

} // namespace batch
