#include "messages/windows/load_messages_form.h"

#include "core/app_state.h"
#include "core/conversions.h"
#include "core/database.h"
#include "core/debug_log.h"
#include "core/timer.h"
#include "messages/message_store.h"
#include "messages/windows/message_overview_form.h"
#include "messages/windows/message_probe.h"
#include "widgets/dialog_frame.h"
#include "widgets/modal_hook.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSqlQuery>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <atomic>
#include <optional>

namespace {

// Markers probed together on one worker: enough to outweigh the hand-over, few enough
// that the progress moves.
constexpr int kChunk = 256;
// The longest the user interface waits for its next turn during a build.
constexpr int kProgressMs = 50;

struct Mailbox {
    QString number; // as stored
    QString name; // column 1
};

struct Listed {
    std::vector<MarkerJob> jobs;
    std::vector<int> mailboxOf; // index into the mailboxes, per job
    std::vector<Mailbox> mailboxes;
};

QString nameColumn(const QVariant &firstName, const QVariant &lastName)
{
    QString text;
    if (!firstName.isNull())
        text = firstName.toString().left(1);
    text += u' ';
    if (!lastName.isNull())
        text += lastName.toString();
    return Conv::trimBlanks(text);
}

// The kind a marker name lists as, when this edition lists it and it is a marker at all.
std::optional<MessageKind> markerKind(const QString &name)
{
    if (!name.endsWith(QLatin1String(".new"), Qt::CaseInsensitive)
        && !name.endsWith(QLatin1String(".old"), Qt::CaseInsensitive))
        return std::nullopt;
    const QChar first = name.at(0).toLower();
    if (first == u'v' && gVoiceMessagesEnabled == kTrue)
        return MessageKind::Voice;
    if (first == u'f' && gFaxEnabled == kTrue)
        return MessageKind::Fax;
    return std::nullopt;
}

// Reads the mailboxes and lists each folder once; false when the mailbox table cannot be
// read.
bool listMarkers(const QString &messageDir, Listed &listed)
{
    static int serial = 0;
    const QString connection = QStringLiteral("message list %1").arg(++serial);
    bool read = false;
    {
        QSqlDatabase db = Db::openReadOnly(connection, messageDir + QStringLiteral("voice.mdb"));
        if (db.isOpen()) {
            bool ok = false;
            QSqlQuery query
                = Db::select(db, QStringLiteral("SELECT mailboxnr, Firstname, Lastname FROM UserInfo"), {}, &ok);
            read = ok;
            while (ok && query.next())
                listed.mailboxes.push_back({ query.value(0).toString(), nameColumn(query.value(1), query.value(2)) });
        }
    }
    Db::close(connection);
    if (!read)
        return false;

    const QString root = messageDir + QStringLiteral("messages/");
    for (int box = 0; box < int(listed.mailboxes.size()); ++box) {
        // A number that would lead out of the store (another station's table is outside
        // input) adds nothing, and nothing is created for it.
        const QString folder = MessageStore::mailboxFolder(root, listed.mailboxes[std::size_t(box)].number);
        if (folder.isEmpty())
            continue;
        QDir().mkpath(folder);
        for (const QString &name : MessageStore::listNames(folder, QStringLiteral("v*.new;v*.old;f*.new;f*.old"))) {
            if (const auto kind = markerKind(name)) {
                listed.jobs.push_back({ folder, name, *kind });
                listed.mailboxOf.push_back(box);
            }
        }
    }
    return true;
}

// Probes every job on worker threads while this thread's event loop runs; shows the count
// of listed messages at least every kProgressMs.
std::vector<MediaProbe> probeAll(const std::vector<MarkerJob> &jobs, QLabel *progress)
{
    if (jobs.empty())
        return {};
    prepareProbes();
    std::vector<std::pair<int, int>> chunks;
    for (int start = 0; start < int(jobs.size()); start += kChunk)
        chunks.emplace_back(start, std::min(int(jobs.size()), start + kChunk));
    std::atomic<int> listedSoFar { 0 };
    const auto probeChunk = [&jobs, &listedSoFar](const std::pair<int, int> &range) {
        std::vector<MediaProbe> probes;
        probes.reserve(std::size_t(range.second - range.first));
        for (int i = range.first; i < range.second; ++i) {
            probes.push_back(probeMarker(jobs[std::size_t(i)]));
            if (probes.back().listed)
                listedSoFar.fetch_add(1, std::memory_order_relaxed);
        }
        return probes;
    };

    QFutureWatcher<std::vector<MediaProbe>> watcher;
    QEventLoop loop;
    QTimer tick;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    QObject::connect(&tick, &QTimer::timeout, progress,
        [&] { progress->setText(QString::number(listedSoFar.load(std::memory_order_relaxed))); });
    watcher.setFuture(
        QtConcurrent::mapped(chunks, std::function<std::vector<MediaProbe>(const std::pair<int, int> &)>(probeChunk)));
    if (!watcher.isFinished()) {
        tick.start(kProgressMs);
        loop.exec();
    }
    std::vector<MediaProbe> probes;
    probes.reserve(jobs.size());
    for (const std::vector<MediaProbe> &part : watcher.future().results())
        probes.insert(probes.end(), part.begin(), part.end());
    return probes;
}

} // namespace

frmLoadMessages::frmLoadMessages(MessageOverViewform &overview)
    : QDialog(&overview, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_overview(overview)
{
    setObjectName(QStringLiteral("frmLoadMessages"));
    setWindowTitle(QStringLiteral("Loading Messages"));
    setModal(true);
    lblProgress = new QLabel(QStringLiteral("0"), this);
    lblProgress->setObjectName(QStringLiteral("lblProgress"));
    lblProgress->setAlignment(Qt::AlignCenter);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(lblProgress);
    setFixedSize(twipsRect(0, 0, 1650, 540).size());
    centreOnScreen(this);
    LoadTimer = new Timer(QStringLiteral("LoadTimer"), this, 1000, true);
    connect(LoadTimer, &Timer::tick, this, &frmLoadMessages::LoadTimer_Timer);
}

int frmLoadMessages::showModal()
{
    return ModalHook<frmLoadMessages>::showModal(*this);
}

void frmLoadMessages::setTestDriver(std::function<void(frmLoadMessages &)> driver)
{
    ModalHook<frmLoadMessages>::setDriver(std::move(driver));
}

void frmLoadMessages::LoadTimer_Timer()
{
    LoadTimer->setEnabled(false);
    MessageOverViewform &overview = m_overview;
    overview.model()->clear();
    overview.messageinfo->clear();
    overview.messageinfo->document()->setModified(false);

    Listed listed;
    if (!listMarkers(overview.lMessageDir, listed)) {
        if (gDebugOn == 1)
            LogError(QStringLiteral("msg"), 0,
                QStringLiteral("The mailbox table of %1voice.mdb cannot be read").arg(overview.lMessageDir),
                QStringLiteral("frmLoadMessages.LoadTimer"));
        overview.setCounters(0, 0);
        hide();
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);

    const std::vector<MediaProbe> probes = probeAll(listed.jobs, lblProgress);
    std::vector<MessageRow> rows;
    rows.reserve(probes.size());
    int unheard = 0;
    int heard = 0;
    for (std::size_t i = 0; i < probes.size(); ++i) {
        const MediaProbe &probe = probes[i];
        if (!probe.listed)
            continue;
        const Mailbox &mailbox = listed.mailboxes[std::size_t(listed.mailboxOf[i])];
        const bool isNew = listed.jobs[i].markerName.endsWith(QLatin1String("new"), Qt::CaseInsensitive);
        ++(isNew ? unheard : heard);
        MessageRow row;
        row.key = QLatin1String("M ") + QString::number(rows.size());
        row.columns = { mailbox.number, mailbox.name, probe.dateTime, probe.length,
            isNew ? QStringLiteral("New") : QStringLiteral("Old"), QString(), probe.sortDate };
        row.tag = probe.tag;
        row.kind = listed.jobs[i].kind;
        rows.push_back(std::move(row));
    }
    lblProgress->setText(QString::number(rows.size()));

    if (!rows.empty()) {
        // Each row went in at the top of the list: the last one found comes first.
        std::reverse(rows.begin(), rows.end());
        overview.model()->setRows(std::move(rows));
        overview.model()->sortBy(overview.sortKey, overview.sortOrder);
        // After a build the row found first is the selected one.
        overview.selectRow(overview.model()->rowOfKey(QStringLiteral("M 0")));
        overview.Currentfile = overview.model()->row(overview.currentRow()).tag;
        overview.loadmessageinfo();
    }
    overview.setCounters(unheard, heard);
    QApplication::restoreOverrideCursor();
    hide();
}
