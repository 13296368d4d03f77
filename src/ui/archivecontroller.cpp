#include "ui/archivecontroller.h"

#include "check/controllercheck.h"
#include "core/errors.h"
#include "ui/loadcontroller.h"

#include <QCoreApplication>
#include <QPointer>
#include <utility>

namespace zelk {

ArchiveController::ArchiveController(WindowDialogs& dialogs, LoadController& loads, QObject* parent)
    : QObject(parent), m_dialogs(dialogs), m_loads(loads) {
    FileResult<ArchiveSettings> read = readArchiveSettings();
    m_problem = read.problem();
    m_settings = std::move(read).value();
}

ArchiveController::~ArchiveController() {
    endArchive();
}

std::optional<ArchiveDestination> ArchiveController::destination() const {
    if (!m_settings.enabled) return std::nullopt;
    return ArchiveDestination::parse(m_settings.targetText());
}

ArchiveWriter::Done ArchiveController::showWhenDone() {
    // Posted to the window's thread; dropped if the window is gone by then.
    return [self = QPointer<ArchiveController>(this)](const ArchiveOutcome& out) {
        if (!self) return;
        QMetaObject::invokeMethod(
            self.data(),
            [self, out] {
                if (self) self->showArchived(out);
            },
            Qt::QueuedConnection);
    };
}

// Data from files or from the archive itself is never merged.
void ArchiveController::archive(const Session& session, const QDateTime& retrieval) {
    const auto to = destination();
    if (!to || session.name.trimmed().isEmpty()) return;
    m_writer.merge(*to, session, retrieval, showWhenDone());
}

// An archive that fails never fails the load: its message goes to the status line.
void ArchiveController::showArchived(const ArchiveOutcome& outcome) {
    if (outcome.failed()) {
        emit alertText(outcome.error);
        return;
    }
    QString text = zelk::statusText(outcome.result);
    for (const ArchiveGap& g : outcome.result.gaps)
        text += QStringLiteral(" – ") + gapText(g);
    if (!outcome.result.gaps.empty()) {
        emit alertText(text);
        return;
    }
    emit statusText(text);
    if (!outcome.result.notArchived.isEmpty())
        emit statusToolTip(QStringLiteral("Nicht archiviert: ") +
                           outcome.result.notArchived.join(QStringLiteral("; ")).toHtmlEscaped());
}

// A merge is one transaction: left a few seconds it mostly ends; one that hangs on a lock or a
// slow server is broken off, and the archive stays as it was.
void ArchiveController::endArchive() {
    m_writer.finish(m_closeWaitMs);
}

void ArchiveController::waitForArchive() {
    m_writer.waitForDone();
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void ArchiveController::editSettings() {
    const auto picked = m_dialogs.askArchiveSettings(m_settings);
    if (!picked) return;
    m_settings = *picked;
    emit destinationChanged();
    const FileResult<> saved = saveArchiveSettings(m_settings);
    if (!saved.ok()) {
        emit alertText(QStringLiteral("Archiv-Einstellungen nicht gespeichert: ") + saved.problem());
        return;
    }
    if (!m_settings.enabled) {
        emit statusText(QStringLiteral("Archiv ausgeschaltet: Geladene Daten werden nicht archiviert."));
        return;
    }
    const ArchiveDestination to = ArchiveDestination::parse(m_settings.targetText());
    if (to.target)
        emit statusText(QStringLiteral("Archiv: %1").arg(to.target->display()));
    else
        emit alertText(to.problem);
}

// The controllers the archive knows; empty after a failure, which the wait has shown.
std::vector<ArchiveChoice> ArchiveController::knownControllers() {
    std::vector<ArchiveChoice> known;
    m_loads.run(LoadController::Kind::Load, [this, &known] {
        emit statusText(QStringLiteral("Lese Archiv..."));
        const ArchiveTarget target = parseArchiveTarget(m_settings.targetText());
        const Archive archive = openArchiveToRead(
            target, QStringLiteral("Archiv „%1“: Die Datei gibt es noch nicht. Sie entsteht beim ersten "
                                   "Laden einer Steuerung, solange das Archiv eingeschaltet ist."));
        for (const Archive::Known& k : archive.controllers())
            known.push_back({k.name, k.first, k.last});
        if (known.empty())
            throw ZelkError(
                QStringLiteral("Archiv „%1“: Es enthält noch keine Steuerung.").arg(target.display()),
                "loadFromArchive");
        emit statusText(QStringLiteral("Bereit."));
    });
    return known;
}

// Two steps, so the wait cursor does not stand over the dialog: the controllers the archive knows,
// then the period picked. A failure shows its message and leaves the data on screen whole.
void ArchiveController::loadPeriod(const Show& show) {
    const std::vector<ArchiveChoice> known = knownControllers();
    if (known.empty()) return;
    const auto pick = m_dialogs.askArchivePeriod(known);
    if (!pick) return;
    m_loads.run(LoadController::Kind::Load, [this, &pick, &show] {
        emit statusText(QStringLiteral("Lade aus dem Archiv..."));
        Archive::Loaded loaded =
            Archive(parseArchiveTarget(m_settings.targetText())).load(pick->name, pick->from, pick->to);
        show(loaded, *pick);
    });
}

} // namespace zelk
