/*
 * Runs one export at a time for a screen, writing CSV pages or one drawn file on worker threads
 * while the job's own state stays on the interface thread. A start calls begin, then hands a
 * coroutine to the background work; the coroutine reports through finish, which replaces the
 * progress line by an outcome. The job may be destroyed while a coroutine waits, so a QPointer is
 * tested before its members are used again. The workers get the file and the cancel flag through
 * shared pointers or copies and do not touch the job itself.
 */
#include "ExportJob.h"

#include "AppContext.h"
#include "BackgroundWork.h"
#include "CsvFile.h"
#include "Formatting.h"
#include "TextCatalogue.h"

#include <QCoroFuture>
#include <QDir>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

namespace norvy {

namespace {

QString filled(const char *key, const char *name, const QString &value) {
    return fillPlaceholders(catalogueText(key), {{QString::fromLatin1(name), value}});
}

} // namespace

ExportJob::ExportJob(AppContext &context, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_cancelled(std::make_shared<std::atomic<bool>>(false)) {}

QUrl ExportJob::defaultFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The empty test is needed on its own: QDir takes an empty path for the working directory,
    // which exists.
    if (folder.isEmpty() || !QDir(folder).exists()) {
        folder = QDir::homePath();
    }
    return QUrl::fromLocalFile(folder);
}

void ExportJob::startCsv(const QString &path, NextPage next) {
    if (m_running) {
        return;
    }
    begin(); // at once: a second click before the task starts finds it running
    // The job may be gone by the time the background task gets its turn; the lambda then does
    // nothing.
    QPointer<ExportJob> self(this);
    m_context.background().start(
        [self, path, next = std::move(next)]() -> QCoro::Task<void> {
            if (self) {
                co_await self->writeCsv(path, next);
            }
        },
        "csv export");
}

void ExportJob::startCsvLines(const QString &path, const QList<QStringList> &lines) {
    // Shared, so every copy of the function sees the same flag: the first call hands over all
    // lines as one page, the second returns none and so ends writeCsv's loop.
    auto given = std::make_shared<bool>(false);
    startCsv(path, [lines, given]() -> QCoro::Task<std::optional<Format>> {
        if (*given) {
            co_return std::nullopt;
        }
        *given = true;
        Format format = [lines] { return lines; };
        co_return format;
    });
}

void ExportJob::startFile(const QString &path, Draw draw) {
    if (m_running) {
        return;
    }
    begin();
    QPointer<ExportJob> self(this);
    m_context.background().start(
        [self, path, draw = std::move(draw)]() -> QCoro::Task<void> {
            if (self) {
                co_await self->writeFile(path, draw);
            }
        },
        "file export");
}

void ExportJob::cancel() {
    // Only raises the flag. The job counts as running until the coroutine has noticed it, dropped
    // the file and called finish.
    m_cancelled->store(true);
}

void ExportJob::clearOutcome() {
    // finish would also clear m_running, so it must not be reached during an export. With no
    // outcome to forget, no signal is sent.
    if (!m_running && (!m_error.isEmpty() || !m_done.isEmpty())) {
        finish(QString(), QString());
    }
}

void ExportJob::begin() {
    m_running = true;
    // A fresh flag for each run: a cancel given to the last export, or given while idle, must not
    // stop this one.
    m_cancelled = std::make_shared<std::atomic<bool>>(false);
    m_progress = filled("exportProgress", "rows", QStringLiteral("0"));
    m_error.clear();
    m_done.clear();
    Q_EMIT changed();
}

// Callers fill at most one of the two texts; both empty means that there is no outcome to show.
void ExportJob::finish(const QString &error, const QString &done) {
    m_running = false;
    m_progress.clear();
    m_error = error;
    m_done = done;
    Q_EMIT changed();
}

QCoro::Task<void> ExportJob::writeCsv(const QString &path, const NextPage &next) {
    if (!m_running) {
        begin(); // called directly (tests)
    }
    QPointer<ExportJob> self(this);
    // Copied so that a worker can still read the flag after the job is destroyed.
    const auto cancelled = m_cancelled;
    // Shared with the worker tasks; whoever drops it last without a commit removes the
    // temporary file (CsvFile's destructor), also when the screen is left meanwhile.
    auto file = std::make_shared<CsvFile>(path);
    auto open = [file] { return file->open(); };
    const bool opened = co_await QtConcurrent::run(std::move(open));
    if (!self) {
        co_return;
    }
    if (!opened) {
        finish(catalogueText("exportFolderNotWritable"), QString());
        co_return;
    }
    qint64 written = 0;
    bool failed = false;
    // The next page is read while this one is written: the journal's worker and a writer
    // thread work side by side. Every page asked for is awaited before leaving.
    std::optional<QCoro::Task<std::optional<Format>>> pending(next());
    // With pages A and B: A is awaited, the read of B starts, A is written, B is awaited, a third
    // read starts, B is written, and the third answer, none, ends the loop.
    while (true) {
        std::optional<Format> page;
        try {
            page = co_await std::move(*pending);
        } catch (const std::exception &) {
            // A handler cannot contain co_await, so the failure is only noted here and the file is
            // discarded after the loop.
            failed = true;
        }
        pending.reset();
        if (!self) {
            co_return;
        }
        // Left before the next page is asked for, so no read is still pending when the file is
        // closed.
        if (failed || !page || cancelled->load()) {
            break;
        }
        pending.emplace(next());
        auto write = [file, cancelled, format = std::move(*page)] {
            qint64 lines = 0;
            for (const QStringList &line : format()) {
                // Tested at each row, so a cancel need not wait for the rest of a large page.
                if (cancelled->load()) {
                    break;
                }
                file->writeRow(line);
                ++lines;
            }
            return lines;
        };
        // Counts lines, a header line included, and only as many as were written before a cancel.
        written += co_await QtConcurrent::run(std::move(write));
        if (self) {
            m_progress = filled("exportProgress", "rows", QString::number(written));
            Q_EMIT changed();
        }
    }
    // A cancel that arrives during the last page is still honoured here. Once the commit below has
    // started, the flag is not read again. A failure takes precedence over a cancel in the outcome
    // shown.
    if (failed || cancelled->load()) {
        auto drop = [file] { file->discard(); };
        co_await QtConcurrent::run(std::move(drop));
        if (self) {
            finish(failed ? catalogueText("exportFailed") : catalogueText("exportCancelled"),
                   QString());
        }
        co_return;
    }
    auto commit = [file] { return file->commit(); };
    const bool committed = co_await QtConcurrent::run(std::move(commit));
    if (self) {
        finish(committed ? QString() : catalogueText("exportFailed"),
               committed ? filled("exportDone", "file", QDir::toNativeSeparators(path))
                         : QString());
    }
}

// The whole file is one worker task, so the cancel flag is looked at only after draw has returned.
QCoro::Task<void> ExportJob::writeFile(const QString &path, const Draw &draw) {
    if (!m_running) {
        begin();
    }
    QPointer<ExportJob> self(this);
    const auto cancelled = m_cancelled;
    enum class Outcome { Written, CannotOpen, Failed, Cancelled };
    auto work = [path, draw, cancelled] {
        QSaveFile file(path);
        // With the fallback, a folder that refuses the temporary file would have the target itself
        // overwritten, and a cancel could no longer leave the old file as it was.
        file.setDirectWriteFallback(false);
        if (!file.open(QIODevice::WriteOnly)) {
            return Outcome::CannotOpen;
        }
        if (!draw(file)) {
            // The order matters: after cancelWriting, commit drops the temporary file instead of
            // renaming it, and the target stays untouched.
            file.cancelWriting();
            file.commit();
            return Outcome::Failed;
        }
        if (cancelled->load()) {
            file.cancelWriting();
            file.commit();
            return Outcome::Cancelled;
        }
        return file.commit() ? Outcome::Written : Outcome::Failed;
    };
    const Outcome outcome = co_await QtConcurrent::run(std::move(work));
    if (!self) {
        co_return;
    }
    switch (outcome) {
    case Outcome::Written:
        finish(QString(), filled("exportDone", "file", QDir::toNativeSeparators(path)));
        break;
    case Outcome::CannotOpen:
        finish(catalogueText("exportFolderNotWritable"), QString());
        break;
    case Outcome::Failed:
        finish(catalogueText("exportFailed"), QString());
        break;
    case Outcome::Cancelled:
        finish(catalogueText("exportCancelled"), QString());
        break;
    }
}

} // namespace norvy
