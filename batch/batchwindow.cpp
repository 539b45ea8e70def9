#include "batch/batchwindow.h"

#include "batch/dialogs.h"
#include "batch/review.h"
#include "batch/words.h"
#include "batch/workers.h"
#include "engine/outputs/outputnames.h"
#include "engine/report/report.h"
#include "engine/run/inputs.h"
#include "engine/run/plan.h"
#include "secrets/keyfile.h"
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
#include <QSet>
#include <QSettings>
#include <QShortcut>
#include <QSplitter>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTextCursor>
#include <QThread>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

namespace batch {

namespace {

    const QString kNoKind = QStringLiteral("请至少选择一种要翻译的内容。");

    // The APPID of key1.txt in the working directory (its first line), as the first window keeps it.
    QString appidFromKeyFile()
    {
        const std::optional<QStringList> lines = secrets::readKeyFile();
        return lines && !lines->isEmpty() ? lines->first().trimmed() : QString();
    }

    // The documents saved under settings, by path, kept across restarts.
    const QString kSavedKey = QStringLiteral("savedDocuments");

    // The session is logging out and asks its programs to close.
    bool savingSession()
    {
        const auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
        return application && application->isSavingSession();
    }

    QString defaultOutputFolder()
    {
        return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
            .filePath(QStringLiteral("DOCX 译文"));
    }

} // namespace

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

QList<QPair<docx::StoryKind, QString>> partChoices()
{
    QList<QPair<docx::StoryKind, QString>> choices;
    for (const docx::StoryKindInfo &kind : docx::storyKinds())
        choices.append({ kind.kind, engine::kindLabel(kind.kind) });
    return choices;
}

BatchWindow::BatchWindow(QWidget *parent)
    : BatchWindow(service::steadyClock(), parent)
{
}

BatchWindow::BatchWindow(service::Clock &clock, QWidget *parent)
    : QWidget(parent)
    , m_clock(clock)
    , m_workerThread(new QThread(this))
    , m_runThread(new QThread(this))
    , m_lister(new Lister)
    , m_estimator(new Estimator)
    , m_runner(new Runner(clock))
{
    qRegisterMetaType<batch::Listing>();
    qRegisterMetaType<service::TranslateError>();
    qRegisterMetaType<engine::SentCounts>();
    qRegisterMetaType<QList<engine::DocumentReport>>();
    qRegisterMetaType<engine::Progress>();
    qRegisterMetaType<engine::DocumentReport>();
    qRegisterMetaType<engine::DocumentProgress>();
    qRegisterMetaType<engine::CredentialCheck>();

    for (QObject *worker : { static_cast<QObject *>(m_lister), static_cast<QObject *>(m_estimator) }) {
        worker->moveToThread(m_workerThread);
        connect(m_workerThread, &QThread::finished, worker, &QObject::deleteLater);
    }
    m_runner->moveToThread(m_runThread);
    connect(m_runThread, &QThread::finished, m_runner, &QObject::deleteLater);
    connect(m_lister, &Lister::listed, this, &BatchWindow::listed);
    connect(m_estimator, &Estimator::documentEstimated, this, &BatchWindow::documentEstimated);
    connect(m_estimator, &Estimator::estimated, this, &BatchWindow::estimated);
    connect(m_runner, &Runner::checked, this, &BatchWindow::runChecked);
    connect(m_runner, &Runner::cacheRefused, this, [this](const QString &message) {
        m_summary->appendPlainText(message + QStringLiteral("（这次不使用缓存）"));
    });
    connect(m_runner, &Runner::progress, this, &BatchWindow::runProgress);
    connect(m_runner, &Runner::documentProgress, this, &BatchWindow::runDocumentProgress);
    connect(m_runner, &Runner::documentFinished, this, &BatchWindow::runDocumentFinished);
    connect(m_runner, &Runner::counted, this, [this](const engine::SentCounts &sent, qint64 unkept) {
        m_sent = sent;
        m_unkept = unkept;
    });
    connect(m_runner, &Runner::finished, this, &BatchWindow::runEnded);
    m_workerThread->start();
    m_runThread->start();

    // Logging out closes the window without a question: the answers on their way are stored first.
    if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(application, &QGuiApplication::commitDataRequest, this, &BatchWindow::finishRun);
        connect(application, &QGuiApplication::aboutToQuit, this, &BatchWindow::finishRun);
    }

    setWindowTitle(QStringLiteral("DOCX 批量翻译"));
    setAcceptDrops(true);
    buildWidgets();
    loadSettings();
    setRunning(false);
    requestEstimate();
}

BatchWindow::~BatchWindow()
{
    Runner *runner = m_runner;
    QMetaObject::invokeMethod(
        runner, [runner] { runner->stop(); }, Qt::QueuedConnection);
    m_workerThread->quit();
    m_runThread->quit();
    m_workerThread->wait();
    m_runThread->wait();
}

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
    m_splitter->setStretchFactor(1, 1);
    layout->addWidget(m_splitter);

    m_table = new QTableWidget(0, 4, this);
    m_table->setHorizontalHeaderLabels({ QStringLiteral("文档"), QStringLiteral("待发送字符"),
        QStringLiteral("状态"), QStringLiteral("译文") });
    // The status takes what the other columns leave, so that a reason reads whole more often; the
    // tooltip holds it whole when it does not fit.
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_table->horizontalHeader()->setSectionResizeMode(StatusColumn, QHeaderView::Stretch);
    m_table->horizontalHeader()->setStretchLastSection(false);
    m_table->setColumnWidth(NameColumn, 220);
    m_table->setColumnWidth(CharactersColumn, 90);
    m_table->setColumnWidth(OutputColumn, 240);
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
    deleteRows->setContext(Qt::WidgetShortcut);
    connect(deleteRows, &QShortcut::activated, this, &BatchWindow::removeSelected);

    auto *listButtons = new QHBoxLayout;
    auto *addFiles = new QPushButton(QStringLiteral("添加文件…"), this);
    auto *addFolder = new QPushButton(QStringLiteral("添加文件夹…"), this);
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
        box->setChecked(info.layout == engine::Layout::Bilingual);
        layouts->addWidget(box);
        m_layouts.append({ info.layout, box });
    }
    layouts->addStretch(1);
    m_tier = new QComboBox(settings);
    m_tier->setObjectName(QStringLiteral("tier"));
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
        const int index = m_parts.size();
        parts->addWidget(box, index / partsPerRow, index % partsPerRow);
        m_parts.append({ choice.first, box });
    }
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
    m_progress->setRange(0, 1000);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    runRow->addWidget(m_start);
    runRow->addWidget(m_stop);
    runRow->addWidget(m_progress, 1);
    runRow->addWidget(m_openOutput);
    m_review = new ReviewActions(
        this, [this] { return runOptions(); }, [this] { return documents(); });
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
    m_summary->setMaximumBlockCount(2000);
    m_summary->setMinimumHeight(6 * m_summary->fontMetrics().lineSpacing());
    bottomLayout->addWidget(m_summary, 1);

    for (const auto &layout : qAsConst(m_layouts)) {
        connect(layout.second, &QCheckBox::toggled, this, [this, box = layout.second](bool checked) {
            // At least one layout stays ticked.
            const bool any = std::any_of(m_layouts.cbegin(), m_layouts.cend(),
                [](const QPair<engine::Layout, QCheckBox *> &l) { return l.second->isChecked(); });
            if (!checked && !any)
                box->setChecked(true);
        });
        connect(layout.second, &QCheckBox::toggled, this, &BatchWindow::settingsChanged);
    }
    for (QComboBox *box : { m_from, m_to, m_tier })
        connect(
            box, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &BatchWindow::settingsChanged);
    for (const auto &part : qAsConst(m_parts))
        connect(part.second, &QCheckBox::toggled, this, &BatchWindow::settingsChanged);
    for (QCheckBox *box : { m_termBase, m_inlineFormatting })
        connect(box, &QCheckBox::toggled, this, &BatchWindow::settingsChanged);
    connect(m_output, &QLineEdit::editingFinished, this, &BatchWindow::settingsChanged);
    // Enter in a field moves on to the next one and never starts a run; Enter on a button that has the
    // focus presses it, as Space does.
    connect(m_appid, &QLineEdit::returnPressed, m_secret, [this] { m_secret->setFocus(Qt::TabFocusReason); });
    connect(m_secret, &QLineEdit::returnPressed, m_from, [this] { m_from->setFocus(Qt::TabFocusReason); });
    for (QPushButton *button : findChildren<QPushButton *>())
        button->setAutoDefault(true);
    const QSize size = defaultSize();
    resize(size);
    // At 900 × 680 the list takes the room the settings and the summary leave at their least; a third
    // of any more height goes to the summary. The user moves the line from there, and the window keeps
    // where it was.
    const int lower = bottom->minimumSizeHint().height() + qMax(0, size.height() - 680) / 3;
    m_splitter->setSizes({ qMax(1, size.height() - lower), lower });
}

void BatchWindow::loadSettings()
{
    m_loading = true;
    QSettings settings;
    const QString appid = settings.value(QStringLiteral("appid")).toString();
    m_appid->setText(appid.isEmpty() ? appidFromKeyFile() : appid);
    if (const std::optional<QString> secret = secrets::readSecret())
        m_secret->setText(*secret);
    auto select = [](QComboBox *box, const QVariant &value) {
        const int index = box->findData(value);
        if (index >= 0)
            box->setCurrentIndex(index);
    };
    select(m_from, settings.value(QStringLiteral("from"), QStringLiteral("auto")));
    select(m_to, settings.value(QStringLiteral("to"), QStringLiteral("zh")));
    // Settings of versions with one layout kept it as "bilingual".
    const QStringList layoutNames = settings.contains(QStringLiteral("layouts"))
        ? settings.value(QStringLiteral("layouts")).toStringList()
        : QStringList { engine::layoutName(settings.value(QStringLiteral("bilingual"), true).toBool()
                ? engine::Layout::Bilingual
                : engine::Layout::Single) };
    // The remembered boxes are ticked before the others are cleared: at least one box stays ticked at
    // every step, so clearing first would tick the first box again.
    for (const bool ticked : { true, false }) {
        for (const auto &layout : qAsConst(m_layouts)) {
            if (layoutNames.contains(engine::layoutName(layout.first)) == ticked)
                layout.second->setChecked(ticked);
        }
    }
    if (std::none_of(m_layouts.cbegin(), m_layouts.cend(),
            [](const QPair<engine::Layout, QCheckBox *> &l) { return l.second->isChecked(); }))
        m_layouts.first().second->setChecked(true);
    select(m_tier, settings.value(QStringLiteral("tier"), QStringLiteral("standard")));
    if (settings.contains(QStringLiteral("parts"))) {
        const QStringList names = settings.value(QStringLiteral("parts")).toStringList();
        for (const auto &part : qAsConst(m_parts))
            part.second->setChecked(names.contains(docx::storyKindName(part.first)));
    }
    m_termBase->setChecked(settings.value(QStringLiteral("termBase"), false).toBool());
    m_inlineFormatting->setChecked(settings.value(QStringLiteral("inlineFormatting"), true).toBool());
    m_output->setText(settings.value(QStringLiteral("outputDir"), defaultOutputFolder()).toString());
    if (settings.contains(QStringLiteral("geometry")))
        restoreGeometry(settings.value(QStringLiteral("geometry")).toByteArray());
    if (settings.contains(QStringLiteral("columns")))
        m_table->horizontalHeader()->restoreState(settings.value(QStringLiteral("columns")).toByteArray());
    if (settings.contains(QStringLiteral("splitter")))
        m_splitter->restoreState(settings.value(QStringLiteral("splitter")).toByteArray());
    m_loading = false;
}

void BatchWindow::saveSettings(bool withAppid) const
{
    QSettings settings;
    const QString appid = m_appid->text().trimmed();
    if (withAppid && appid != m_refusedAppid)
        settings.setValue(QStringLiteral("appid"), appid);
    settings.setValue(QStringLiteral("geometry"), saveGeometry());
    settings.setValue(QStringLiteral("columns"), m_table->horizontalHeader()->saveState());
    settings.setValue(QStringLiteral("splitter"), m_splitter->saveState());
    settings.setValue(QStringLiteral("from"), m_from->currentData());
    settings.setValue(QStringLiteral("to"), m_to->currentData());
    QStringList layouts;
    for (const auto &layout : m_layouts) {
        if (layout.second->isChecked())
            layouts.append(engine::layoutName(layout.first));
    }
    settings.setValue(QStringLiteral("layouts"), layouts);
    settings.setValue(QStringLiteral("tier"), m_tier->currentData());
    QStringList parts;
    for (const auto &part : m_parts) {
        if (part.second->isChecked())
            parts.append(docx::storyKindName(part.first));
    }
    settings.setValue(QStringLiteral("parts"), parts);
    settings.setValue(QStringLiteral("termBase"), m_termBase->isChecked());
    settings.setValue(QStringLiteral("inlineFormatting"), m_inlineFormatting->isChecked());
    settings.setValue(QStringLiteral("outputDir"), m_output->text());
}

void BatchWindow::keepSavedRows() const
{
    // Rows of the list replace what was kept for them; others stay while their copy is there.
    QVariantMap kept;
    const QVariantMap before = QSettings().value(kSavedKey).toMap();
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (!m_states.contains(it.key())
            && QFileInfo::exists(it.value().toMap().value(QStringLiteral("output")).toString()))
            kept.insert(it.key(), it.value());
    }
    for (auto it = m_states.cbegin(); it != m_states.cend(); ++it) {
        const RowState &state = it.value();
        if (state.state != engine::DocumentState::Saved || state.savedUnder.isEmpty())
            continue;
        QVariantList copies;
        for (const RowState::Copy &copy : state.copies) {
            copies.append(QVariantMap { { QStringLiteral("path"), copy.path },
                { QStringLiteral("time"), copy.time }, { QStringLiteral("size"), copy.size } });
        }
        kept.insert(it.key(),
            QVariantMap { { QStringLiteral("settings"), state.savedUnder },
                { QStringLiteral("output"), state.output }, { QStringLiteral("copies"), copies },
                { QStringLiteral("inputTime"), state.inputTime },
                { QStringLiteral("inputSize"), state.inputSize } });
    }
    QSettings().setValue(kSavedKey, kept);
}

void BatchWindow::forgetSavedRows(const QStringList &paths)
{
    QVariantMap kept = QSettings().value(kSavedKey).toMap();
    for (const QString &path : paths)
        kept.remove(path);
    QSettings().setValue(kSavedKey, kept);
}

void BatchWindow::restoreSavedRow(const QString &path, const QVariantMap &kept)
{
    const QVariantMap saved = kept.value(path).toMap();
    if (saved.isEmpty())
        return;
    RowState &state = m_states[path];
    state.state = engine::DocumentState::Saved;
    state.percent = 100;
    state.label = stateWords(state.state);
    state.savedUnder = saved.value(QStringLiteral("settings")).toString();
    state.output = saved.value(QStringLiteral("output")).toString();
    state.copies.clear();
    for (const QVariant &value : saved.value(QStringLiteral("copies")).toList()) {
        const QVariantMap copy = value.toMap();
        state.copies.append(
            { copy.value(QStringLiteral("path")).toString(), copy.value(QStringLiteral("time")).toDateTime(),
                copy.value(QStringLiteral("size"), -1).toLongLong() });
    }
    state.inputTime = saved.value(QStringLiteral("inputTime")).toDateTime();
    state.inputSize = saved.value(QStringLiteral("inputSize"), -1).toLongLong();
    QTableWidgetItem *output = m_table->item(rowOf(path), OutputColumn);
    output->setText(QDir::toNativeSeparators(state.output));
    output->setToolTip(output->text());
    showState(path);
}

QString BatchWindow::outputFolder() const
{
    return m_output->text().trimmed();
}

engine::FastRunOptions BatchWindow::runOptions() const
{
    engine::FastRunOptions options;
    engine::JobOptions &job = options.job;
    job.from = m_from->currentData().toString();
    job.to = m_to->currentData().toString();
    job.layouts.clear();
    for (const auto &layout : m_layouts) {
        if (layout.second->isChecked())
            job.layouts.append(layout.first);
    }
    for (const auto &part : m_parts) {
        if (part.second->isChecked())
            job.parts.append(part.first);
    }
    engine::applyTier(m_tier->currentData().toString(), &job);
    job.termBase = m_termBase->isChecked();
    job.inlineFormatting = m_inlineFormatting->isChecked();
    job.outputDir = outputFolder();
    return options;
}

void BatchWindow::addPaths(const QStringList &paths)
{
    if (paths.isEmpty())
        return;
    Lister *lister = m_lister;
    QMetaObject::invokeMethod(
        lister, [lister, paths] { lister->list(paths); }, Qt::QueuedConnection);
}

void BatchWindow::listed(const Listing &listing)
{
    const QVariantMap kept = QSettings().value(kSavedKey).toMap();
    m_table->setUpdatesEnabled(false);
    for (const QString &path : listing.documents) {
        if (rowOf(path) >= 0)
            continue;
        appendDocument(path);
        if (!m_running)
            restoreSavedRow(path, kept);
    }
    m_table->setUpdatesEnabled(true);
    // Other Word files of a folder are named, so that none vanishes without a word.
    QStringList macroBooks;
    for (const QString &path : listing.otherWordFiles) {
        if (path.endsWith(QLatin1String(".xlsm"), Qt::CaseInsensitive))
            macroBooks.append(QFileInfo(path).fileName());
    }
    if (!macroBooks.isEmpty())
        m_summary->appendPlainText(
            QStringLiteral("未添加 %1 个含宏的 Excel 工作簿（另存为 .xlsx 后才能翻译）：%2")
                .arg(macroBooks.size())
                .arg(macroBooks.join(QStringLiteral("、"))));
    if (listing.otherWordFiles.size() > macroBooks.size()) {
        QStringList names;
        for (const QString &path : listing.otherWordFiles) {
            if (!path.endsWith(QLatin1String(".xlsm"), Qt::CaseInsensitive))
                names.append(QFileInfo(path).fileName());
        }
        m_summary->appendPlainText(
            QStringLiteral("未添加 %1 个不是 .docx 的 Word 文件（另存为 .docx 后才能翻译）：%2")
                .arg(names.size())
                .arg(names.join(QStringLiteral("、"))));
    }
    QStringList problems;
    for (const QString &folder : listing.emptyFolders)
        problems.append(QStringLiteral("文件夹中没有 .docx 文档：") + QDir::toNativeSeparators(folder));
    for (const QString &path : listing.missing)
        problems.append(QStringLiteral("找不到文件或文件夹：") + QDir::toNativeSeparators(path));
    if (!problems.isEmpty())
        showMessage(QMessageBox::Information, problems.join(QLatin1Char('\n')));
    if (!listing.documents.isEmpty())
        requestEstimate();
    emit listingDone();
}

void BatchWindow::appendDocument(const QString &path)
{
    const int row = m_table->rowCount();
    m_table->insertRow(row);
    auto *name = new QTableWidgetItem(QFileInfo(path).fileName());
    name->setData(Qt::UserRole, path);
    name->setToolTip(QDir::toNativeSeparators(path));
    m_table->setItem(row, NameColumn, name);
    auto *characters = new QTableWidgetItem(QStringLiteral("…"));
    characters->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_table->setItem(row, CharactersColumn, characters);
    m_table->setItem(row, StatusColumn, new QTableWidgetItem);
    m_table->setItem(row, OutputColumn, new QTableWidgetItem);
    m_rows.insert(path, row);
    RowState state;
    state.queued = m_running;
    m_states.insert(path, state);
    showState(path);
}

QStringList BatchWindow::documents() const
{
    QStringList paths;
    for (int row = 0; row < m_table->rowCount(); ++row)
        paths.append(m_table->item(row, NameColumn)->data(Qt::UserRole).toString());
    return paths;
}

int BatchWindow::rowOf(const QString &path) const
{
    return m_rows.value(path, -1);
}

void BatchWindow::indexRows()
{
    m_rows.clear();
    for (int row = 0; row < m_table->rowCount(); ++row)
        m_rows.insert(m_table->item(row, NameColumn)->data(Qt::UserRole).toString(), row);
}

void BatchWindow::showState(const QString &path)
{
    const int row = rowOf(path);
    if (row < 0)
        return;
    const RowState state = m_states.value(path);
    QString text;
    if (state.queued)
        text = QStringLiteral("等待下一次开始");
    else if (state.state == engine::DocumentState::Translating
        || state.state == engine::DocumentState::Saving)
        text = stateWords(state.state) + QStringLiteral(" %1%").arg(state.percent);
    else if (!state.label.isEmpty())
        text = state.label;
    else
        text = stateWords(state.state);
    QTableWidgetItem *item = m_table->item(row, StatusColumn);
    item->setText(text);
    // The column may cut a long reason: the tooltip and the summary hold it whole.
    item->setToolTip(text);
    emit rowChanged(path);
}

QString BatchWindow::settingsKey(const engine::FastRunOptions &options)
{
    const engine::JobOptions &job = options.job;
    QStringList parts, layouts;
    for (docx::StoryKind kind : job.parts)
        parts.append(docx::storyKindName(kind));
    for (engine::Layout layout : job.layouts)
        layouts.append(engine::layoutName(layout));
    return QStringList { job.from, job.to, layouts.join(QLatin1Char(',')), parts.join(QLatin1Char(',')),
        QDir::cleanPath(QDir(job.outputDir).absolutePath()),
        job.inlineFormatting ? QStringLiteral("inline") : QStringLiteral("plain"),
        job.termBase ? QStringLiteral("terms") : QStringLiteral("no terms") }
        .join(QLatin1Char('\n'));
}

QStringList BatchWindow::documentsToRun() const
{
    const QString key = settingsKey(runOptions());
    const QStringList all = documents();
    QStringList run;
    for (const QString &path : all) {
        const RowState state = m_states.value(path);
        bool unchanged = !state.copies.isEmpty();
        for (const RowState::Copy &saved : state.copies) {
            const QFileInfo copy(saved.path);
            unchanged = unchanged && copy.exists() && copy.lastModified() == saved.time
                && copy.size() == saved.size;
        }
        const QFileInfo document(path);
        unchanged
            = unchanged && document.lastModified() == state.inputTime && document.size() == state.inputSize;
        if (state.state != engine::DocumentState::Saved || state.savedUnder != key || !unchanged)
            run.append(path);
    }
    return run;
}

int BatchWindow::skippedAsSaved() const
{
    return documents().size() - documentsToRun().size();
}

bool BatchWindow::isRunning() const
{
    return m_running;
}

bool BatchWindow::estimateReady() const
{
    return m_estimatedGeneration == m_generation;
}

void BatchWindow::settingsChanged()
{
    if (!m_loading)
        requestEstimate();
}

void BatchWindow::requestEstimate()
{
    ++m_generation;
    const QStringList paths = documentsToRun();
    m_estimateSkipped = documents().size() - paths.size();
    const engine::FastRunOptions options = runOptions();
    // No row keeps the figure of other settings or of before a run: a row Start skips sends nothing,
    // the others wait for this estimate.
    const QSet<QString> estimated(paths.cbegin(), paths.cend());
    for (int row = 0; row < m_table->rowCount(); ++row) {
        QTableWidgetItem *item = m_table->item(row, CharactersColumn);
        const bool skipped
            = !estimated.contains(m_table->item(row, NameColumn)->data(Qt::UserRole).toString());
        item->setText(skipped                 ? QStringLiteral("0")
                : options.job.parts.isEmpty() ? QStringLiteral("—")
                                              : QStringLiteral("…"));
        item->setToolTip(skipped ? QStringLiteral("已按当前设置保存，这次跳过") : QString());
    }
    // No box ticked would mean every kind to the job: the window sends nothing instead.
    const QString nothingToSend = options.job.parts.isEmpty() ? kNoKind
        : m_estimateSkipped > 0 && paths.isEmpty()
        ? QStringLiteral("列表中的 %1 个文档都已按当前设置保存，没有要发送的字符。").arg(m_estimateSkipped)
        : paths.isEmpty()
        ? QStringLiteral("把 .docx、.pptx、.xlsx 文件或文件夹拖到上面的列表中，或者用上面的按钮添加。")
        : QString();
    if (!nothingToSend.isEmpty()) {
        m_estimate = Estimate();
        m_estimate.ready = true;
        m_estimatedGeneration = m_generation;
        m_estimateLabel->setText(nothingToSend);
        emit estimateUpdated();
        return;
    }
    m_estimate.ready = false;
    m_estimateLabel->setText(QStringLiteral("正在估算待发送的字符数…"));
    Estimator *estimator = m_estimator;
    const int generation = m_generation;
    QMetaObject::invokeMethod(
        estimator,
        [estimator, generation, paths, options] { estimator->estimate(generation, paths, options); },
        Qt::QueuedConnection);
}

void BatchWindow::documentEstimated(int generation, const engine::DocumentReport &report)
{
    if (generation != m_generation)
        return;
    const int row = rowOf(report.input);
    if (row < 0)
        return;
    if (report.result == engine::DocumentReport::Result::Planned) {
        m_table->item(row, CharactersColumn)->setText(engine::number(report.charactersPlanned));
    } else {
        m_table->item(row, CharactersColumn)->setText(QStringLiteral("—"));
        // A document that cannot be read says so before anything is sent; a run's own word stays.
        RowState &state = m_states[report.input];
        if (!m_running
            && (state.state == engine::DocumentState::Waiting
                || state.reason == engine::Reason::CannotOpen)) {
            state.state = engine::finalState(report.result);
            state.reason = engine::reasonOf(report);
            state.label = resultLabel(report);
            showState(report.input);
        }
    }
}

void BatchWindow::estimated(int generation, const QList<engine::DocumentReport> &reports)
{
    if (generation != m_generation)
        return;
    const engine::RunTotals sum = engine::totals(reports);
    const engine::FastRunOptions options = runOptions();
    m_estimate.ready = true;
    m_estimate.characters = sum.charactersPlanned;
    m_estimate.requests = sum.requestsPlanned;
    m_estimate.seconds
        = sum.requestsPlanned > 0 ? engine::estimateSeconds(sum.requestsPlanned, options.job.qps) : 0;
    m_estimate.price = engine::price(sum.charactersPlanned, engine::kPricePerMillion);
    m_estimatedGeneration = generation;
    const QString skipped = m_estimateSkipped > 0
        ? QStringLiteral("%1 个文档已按当前设置保存，这次跳过。").arg(m_estimateSkipped)
        : QString();
    if (m_estimate.characters == 0) {
        m_estimateLabel->setText(skipped
            + QStringLiteral(
                "预计：没有要发送的字符（译文都已在缓存中，或文档中没有要翻译的文字），不会收费。"));
        emit estimateUpdated();
        return;
    }
    m_estimateLabel->setText(skipped
        + QStringLiteral(
            "预计：待发送 %1 个字符（已扣除缓存中已有的译文），%2 次请求，按所选账户等级约需 %3，"
            "约 %4 元（每百万字符 %5 元，未扣除免费额度）。")
              .arg(engine::number(m_estimate.characters))
              .arg(engine::number(m_estimate.requests))
              .arg(engine::clockText(m_estimate.seconds))
              .arg(m_estimate.price, 0, 'f', 2)
              .arg(engine::kPricePerMillion));
    emit estimateUpdated();
}

void BatchWindow::openOutputFolder()
{
    const QString folder = outputFolder();
    if (!QFileInfo(folder).isDir()) {
        showMessage(QMessageBox::Information,
            QStringLiteral("输出文件夹还不存在：%1").arg(QDir::toNativeSeparators(folder)));
        return;
    }
    const QPointer<BatchWindow> window(this);
    dialogs().showFolder(folder, [window, folder](bool shown) {
        if (!shown && window)
            window->showMessage(QMessageBox::Information,
                QStringLiteral("没有找到可以打开文件夹的文件管理器。译文保存在：%1")
                    .arg(QDir::toNativeSeparators(folder)));
    });
}

void BatchWindow::showMessage(int icon, const QString &text)
{
    dialogs().message(this, QMessageBox::Icon(icon), windowTitle(), text);
}

void BatchWindow::start()
{
    if (m_running)
        return;
    // What the estimate priced: the rows not saved under the settings as they stand.
    const QStringList runDocuments = documentsToRun();
    if (runDocuments.isEmpty() && !documents().isEmpty()) {
        showMessage(QMessageBox::Information,
            QStringLiteral("列表中的文档都已按当前设置保存。要重新翻译，请更改设置，或移除后重新添加文档。"));
        return;
    }
    if (runDocuments.isEmpty()) {
        showMessage(QMessageBox::Information,
            QStringLiteral("列表中还没有文档：请先添加 .docx、.pptx、.xlsx 文件或文件夹。"));
        return;
    }
    engine::FastRunOptions options = runOptions();
    if (options.job.parts.isEmpty()) {
        showMessage(QMessageBox::Information, kNoKind);
        return;
    }
    const QString appid = m_appid->text().trimmed();
    const QString secret = m_secret->text().trimmed();
    if (appid.isEmpty() || secret.isEmpty()) {
        showMessage(QMessageBox::Warning, QStringLiteral("请先填写翻译服务账户的 APPID 和密钥。"));
        (appid.isEmpty() ? m_appid : m_secret)->setFocus();
        return;
    }
    const engine::InputError same = engine::findSameNames(runDocuments);
    if (!same.ok()) {
        showMessage(QMessageBox::Warning, same.label());
        return;
    }
    // An empty field would mean the working directory to the engine; the window asks for a folder.
    const QString folder = outputFolder();
    if (folder.isEmpty()) {
        showMessage(QMessageBox::Warning, QStringLiteral("请先选择输出文件夹。"));
        return;
    }
    const engine::OutputFolderError folderError = engine::prepareOutputFolder(folder);
    if (!folderError.ok()) {
        showMessage(QMessageBox::Warning, folderError.label());
        return;
    }
    if (!askAboutEditedOutputs(runDocuments, &options))
        return;

    // The APPID is kept once the service accepts it (see runChecked), never before.
    saveSettings(false);
    m_summary->clear();

    m_runDocuments = runDocuments;
    m_runKey = settingsKey(options);
    for (const QString &path : runDocuments) {
        m_states[path] = RowState();
        showState(path);
        const int row = rowOf(path);
        m_table->item(row, OutputColumn)->setText(QString());
        m_table->item(row, OutputColumn)->setToolTip(QString());
    }
    m_stopping = false;
    m_progress->setValue(0);
    m_progressText->setText(QStringLiteral("正在核对 APPID 和密钥…"));
    setRunning(true);
    m_runClock.start();
    Runner *runner = m_runner;
    QMetaObject::invokeMethod(
        runner,
        [runner, runDocuments, options, appid, secret] { runner->run(runDocuments, options, appid, secret); },
        Qt::QueuedConnection);
}

bool BatchWindow::askAboutEditedOutputs(const QStringList &runDocuments, engine::FastRunOptions *options)
{
    // Asked once per run, before anything is sent: a person's edits are kept unless they say so.
    const QStringList kept = engine::keptOutputs(*options, runDocuments);
    if (kept.isEmpty())
        return true;
    QStringList names;
    for (int i = 0; i < kept.size() && i < 10; ++i)
        names.append(QFileInfo(kept.at(i)).fileName());
    if (kept.size() > 10)
        names.append(QStringLiteral("…（共 %1 个）").arg(kept.size()));
    const QString text = QStringLiteral("%1 个已有的译文在本程序保存后被修改过，或不是本程序写的：\n%2\n\n"
                                        "要替换它们吗？选“否”则保留这些文件，新译文另存为带编号的文件名"
                                        "（例如 translated-名称 (2).docx）。")
                             .arg(kept.size())
                             .arg(names.join(QLatin1Char('\n')));
    const QMessageBox::StandardButton answer = dialogs().question(
        this, windowTitle(), text, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::No);
    if (answer != QMessageBox::Yes && answer != QMessageBox::No)
        return false;
    options->job.overwrite = answer == QMessageBox::Yes;
    return true;
}

void BatchWindow::stop()
{
    if (!m_running || m_stopping)
        return;
    m_stopping = true;
    m_stop->setEnabled(false);
    m_progressText->setText(QStringLiteral("正在停止…"));
    Runner *runner = m_runner;
    QMetaObject::invokeMethod(
        runner, [runner] { runner->stop(); }, Qt::QueuedConnection);
}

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

void BatchWindow::runChecked(const engine::CredentialCheck &check)
{
    if (check.result == engine::CredentialCheck::Result::Pass) {
        m_progressText->setText(QStringLiteral("正在翻译…"));
        m_refusedAppid.clear();
        QSettings().setValue(QStringLiteral("appid"), m_appid->text().trimmed());
        // Only a key the service accepted replaces the entry, which the first window reads too. The
        // field cannot change during a run.
        if (!secrets::writeSecret(m_secret->text().trimmed()).ok)
            m_summary->appendPlainText(QStringLiteral("密钥没能存入系统的凭据存储，下次启动需要重新填写。"));
        return;
    }
    if (m_stopping)
        return;
    // An APPID the service refused never replaces the one kept.
    if (check.result == engine::CredentialCheck::Result::Rejected)
        m_refusedAppid = m_appid->text().trimmed();
    m_progressText->setText(QStringLiteral("没有开始：APPID 或密钥未通过核对"));
    showMessage(QMessageBox::Critical, QStringLiteral("无法开始翻译。\n") + check.message());
}

void BatchWindow::runDocumentProgress(const engine::DocumentProgress &progress)
{
    if (!m_states.contains(progress.input))
        return;
    RowState &state = m_states[progress.input];
    // The report that follows a document's end words it; until then the engine's state stands.
    if (state.state == engine::DocumentState::Saved || state.state == engine::DocumentState::Failed)
        return;
    state.state = progress.state;
    state.percent = progress.percent();
    showState(progress.input);
}

void BatchWindow::runProgress(const engine::Progress &progress)
{
    const qint64 total = qMax(progress.charactersTotal, m_estimate.characters);
    m_progress->setValue(total > 0 ? int(progress.charactersDone * 1000 / total) : 0);
    const double seconds = m_runClock.elapsed() / 1000.0;
    const double rate = seconds > 1 ? progress.charactersDone / seconds : 0;
    m_progressText->setText(
        QStringLiteral("文档 %1 / %2 · 已译 %3 / %4 个字符 · %5 · %6")
            .arg(progress.documentsDone)
            .arg(m_runDocuments.size())
            .arg(engine::number(progress.charactersDone), engine::number(total))
            .arg(rate > 0 ? QStringLiteral("每秒 %1 字符").arg(engine::number(qRound64(rate)))
                          : QStringLiteral("每秒 -- 字符"))
            .arg(rate > 0
                    ? QStringLiteral("剩余约 ") + engine::clockText((total - progress.charactersDone) / rate)
                    : QStringLiteral("剩余 --")));
}

void BatchWindow::runDocumentFinished(const engine::DocumentReport &report)
{
    const int row = rowOf(report.input);
    if (row < 0)
        return;
    RowState &state = m_states[report.input];
    state.state = engine::finalState(report.result);
    state.percent = state.state == engine::DocumentState::Saved ? 100 : state.percent;
    state.reason = engine::reasonOf(report);
    state.label = resultLabel(report);
    state.savedUnder = state.state == engine::DocumentState::Saved ? m_runKey : QString();
    state.output = report.output;
    state.copies.clear();
    for (const engine::DocumentReport::LayoutOutput &output : report.outputs) {
        const QFileInfo copy(output.path);
        if (!output.path.isEmpty())
            state.copies.append({ output.path, copy.lastModified(), copy.exists() ? copy.size() : -1 });
    }
    const QFileInfo document(report.input);
    state.inputTime = document.lastModified();
    state.inputSize = document.size();
    showState(report.input);
    QTableWidgetItem *output = m_table->item(row, OutputColumn);
    output->setText(QDir::toNativeSeparators(report.output));
    output->setToolTip(output->text());
}

void BatchWindow::runEnded(
    const QList<engine::DocumentReport> &reports, const service::TranslateError &stopError)
{
    for (const engine::DocumentReport &report : reports)
        runDocumentFinished(report);
    // Documents the run never reached (the check failed, or it stopped before them).
    for (const QString &path : qAsConst(m_runDocuments)) {
        if (!m_states.contains(path))
            continue;
        RowState &state = m_states[path];
        switch (state.state) {
        case engine::DocumentState::Waiting:
        case engine::DocumentState::Reading:
        case engine::DocumentState::Translating:
        case engine::DocumentState::Saving:
            state.state = engine::DocumentState::Stopped;
            state.reason = engine::Reason::NotStarted;
            state.label = reasonWords(state.reason);
            showState(path);
            break;
        default:
            break;
        }
    }
    for (auto it = m_states.begin(); it != m_states.end(); ++it) {
        if (it->queued) {
            it->queued = false;
            showState(it.key());
        }
    }
    const bool stopped = m_stopping;
    setRunning(false);
    m_stopping = false;
    keepSavedRows();
    // A run stopped at the key check has no document, but the service received the check.
    if (!reports.isEmpty() || m_sent.requests > 0) {
        for (const QString &line : summaryLines(reports, engine::kPricePerMillion, m_sent, m_unkept))
            m_summary->appendPlainText(line);
    }
    if (stopped || !stopError.ok())
        m_summary->appendPlainText(stoppedWords(stopError));
    // The summary opens at its first line, the documents saved and the cost, however many lines follow.
    m_summary->moveCursor(QTextCursor::Start);
    m_summary->ensureCursorVisible();
    m_progressText->setText(endWords(stopError, stopped));
    requestEstimate(); // the cache now holds what was paid for
    const bool closing = m_closeWhenStopped;
    m_closeWhenStopped = false;
    // The service's sentence says what happened and what to do; the summary says what was kept. A
    // window the user is closing closes without it.
    if (!stopError.ok() && !closing)
        showMessage(QMessageBox::Critical, QStringLiteral("翻译已停止。\n") + stopError.message());
    emit runFinished();
    if (closing)
        close();
}

void BatchWindow::removeSelected()
{
    if (m_running)
        return;
    QList<int> rows;
    for (const QModelIndex &index : m_table->selectionModel()->selectedRows())
        rows.append(index.row());
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    QStringList removed;
    for (int row : qAsConst(rows)) {
        removed.append(m_table->item(row, NameColumn)->data(Qt::UserRole).toString());
        m_states.remove(removed.last());
        m_table->removeRow(row);
    }
    forgetSavedRows(removed);
    indexRows();
    if (!rows.isEmpty())
        requestEstimate();
}

void BatchWindow::clearList()
{
    if (m_running)
        return;
    forgetSavedRows(documents());
    m_table->setRowCount(0);
    m_rows.clear();
    m_states.clear();
    requestEstimate();
}

void BatchWindow::chooseFiles()
{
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
    m_output->setText(folder);
    settingsChanged();
}

void BatchWindow::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void BatchWindow::dropEvent(QDropEvent *event)
{
    QStringList paths;
    for (const QUrl &url : event->mimeData()->urls()) {
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    addPaths(paths);
    event->acceptProposedAction();
}

bool BatchWindow::runGoing() const
{
    return m_running && !(m_review && m_review->isRebuilding());
}

void BatchWindow::finishRun()
{
    if (!runGoing())
        return;
    QEventLoop loop;
    connect(this, &BatchWindow::runFinished, &loop, &QEventLoop::quit);
    stop();
    if (runGoing())
        loop.exec();
}

void BatchWindow::closeEvent(QCloseEvent *event)
{
    // The answers to requests on their way are paid for: closing waits for them unless the user says
    // otherwise. Logging out waits without asking.
    if (runGoing()) {
        enum { Wait, CloseNow, Cancel };
        const int choice = savingSession()
            ? Wait
            : dialogs().choice(this, windowTitle(), QStringLiteral("翻译仍在进行："),
                { QStringLiteral("等待已发出的请求并保存后关闭"),
                    QStringLiteral("立即关闭（已付费的译文会丢失）"), QStringLiteral("取消") },
                Wait);
        if (choice == Wait && savingSession()) {
            finishRun();
        } else if (choice == Wait) {
            m_closeWhenStopped = true;
            stop();
            m_progressText->setText(QStringLiteral("正在等待已发出的请求，保存后关闭…"));
            event->ignore();
            return;
        } else if (choice != CloseNow) {
            event->ignore();
            return;
        } else {
            // The run is let go: quitting does not wait for it either.
            stop();
            setRunning(false);
        }
    }
    saveSettings(true);
    keepSavedRows();
    stop();
    event->accept();
}

} // namespace batch
