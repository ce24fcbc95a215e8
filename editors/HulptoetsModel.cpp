/*
 * Turns an auxiliary key's record into lines of text and back, with all number checks on the way
 * back. The kind comes first: it picks the element group through TargetsOf, and the group gives
 * the caption and the highest number. Read does the checking and touches no key; Validate runs it
 * and drops the record, while Apply runs the same path and stores the result. Numbers are 1-based
 * in the text and 0-based in the record.
 */
#include "editors/HulptoetsModel.h"

#include <utility>

#include "model/LayoutNumbers.h"
#include "model/Notifications.h"
#include "operation/Prog.h"
#include "operation/Station.h"

namespace {

constexpr auto TargetsField = "mmoWissels";

}  // namespace

HulptoetsModel::HulptoetsModel(HULPTOETSEN& keys, std::function<void()> markModified)
    : keys_(keys), markModified_(std::move(markModified)) {}

// Kinds not listed, AUXKEY_TURNOUT_GROUP among them, fall to Turnouts, so a new kind needs a case
// here unless it acts on turnouts.
HulptoetsModel::Targets HulptoetsModel::TargetsOf(int kind) {
    switch (kind) {
        case AUXKEY_ROUTE_AUX:
        case AUXKEY_ROUTE_RELEASE:
        case AUXKEY_OVERLAP_RELEASE_GROUP:
            return Targets::Routes;
        case AUXKEY_SIGNAL_GROUP:
        case AUXKEY_AUTO_SIGNAL_ON:
        case AUXKEY_AUTO_SIGNAL_OFF:
        case AUXKEY_SIGNAL_STOP_GROUP:
        case AUXKEY_MEMORY_CLEAR:
        case AUXKEY_SIGNAL_CANCEL:
        case AUXKEY_OPERATOR_REQUEST:
            return Targets::Signals;
        case AUXKEY_STATION:
            return Targets::Station;
        case AUXKEY_AXLE_COUNTER_AUX:
        case AUXKEY_PERMISSION_GROUP:
        case AUXKEY_LINE_BLOCK:
            return Targets::Blocks;
        case AUXKEY_MACRO_START:
            return Targets::Macro;
        case AUXKEY_CROSSING_ON:
        case AUXKEY_CROSSING_CLEAR:
        case AUXKEY_CROSSING_PERMANENT:
        case AUXKEY_CROSSING_AUX_OFF:
            return Targets::Crossings;
        default:
            return Targets::Turnouts;
    }
}

QString HulptoetsModel::TargetsCaption(Targets targets) {
    switch (targets) {
        case Targets::Routes: return QStringLiteral("Fahrstrassen:");
        case Targets::Signals: return QStringLiteral("Signale:");
        case Targets::Macro: return QStringLiteral("Makro:");
        case Targets::Crossings: return QStringLiteral("Bü:");
        case Targets::Blocks: return QStringLiteral("Blöcke:");
        case Targets::Station: return QStringLiteral("Bahnhof:");
        case Targets::Turnouts: break;
    }
    return QStringLiteral("Weichen:");
}

// Signals and crossings share the turnouts' number range, so all three end at TurnoutCount.
int HulptoetsModel::TargetsLimit(Targets targets) {
    switch (targets) {
        case Targets::Routes: return RouteCount;
        case Targets::Macro: return PROG::MacroCount;
        case Targets::Station: return STATIONS::StationCount;
        case Targets::Blocks: return BlockCount;
        case Targets::Turnouts:
        case Targets::Signals:
        case Targets::Crossings: break;
    }
    return TurnoutCount;
}

// Unused slots are skipped wherever they lie: 4, -1, 9 gives the lines "5" and "10", and reading
// those back closes the gap.
QStringList HulptoetsModel::TargetLines(const AuxKeyRecord& record) {
    if (record.Targets[0] == AuxKeyRecord::AnyTarget) return {QStringLiteral("*")};
    QStringList lines;
    for (const int16_t target : record.Targets) {
        if (target >= 0) lines.append(QString::number(target + 1));
    }
    return lines;
}

std::variant<AuxKeyRecord, Refusal> HulptoetsModel::Read(int kind, const QStringList& lines) {
    const Targets targets = TargetsOf(kind);
    // A refusal names the caption without its colon, "Weichen" for "Weichen:".
    const std::string caption = TargetsCaption(targets).chopped(1).toStdString();
    const int limit = TargetsLimit(targets);
    QStringList given;
    for (const QString& line : lines) {
        if (!line.trimmed().isEmpty()) given.append(line.trimmed());
    }
    // Blank lines are already gone, so 33 lines with one blank still pass. The loop below relies
    // on this check to keep its index inside Targets.
    if (given.size() > AuxKeyRecord::TargetCount) {
        return Refusal{TargetsField, caption,
                       "höchstens " + std::to_string(AuxKeyRecord::TargetCount) + " Zeilen"};
    }
    AuxKeyRecord record;
    record.Kind = static_cast<uint8_t>(kind);
    record.Targets.fill(-1);
    for (int i = 0; i < given.size(); ++i) {
        if (given[i] == QStringLiteral("*")) {
            if (given.size() > 1) return Refusal{TargetsField, caption, "\"*\" nur allein"};
            record.Targets[0] = AuxKeyRecord::AnyTarget;
            continue;
        }
        bool ok = false;
        const int number = given[i].toInt(&ok);
        // Text that is no number leaves `ok` false. The line "7" is stored as 6; "0" is refused,
        // as it would become -1, the mark of an unused slot.
        if (!ok || number < 1 || number > limit) {
            return Refusal{TargetsField, caption,
                           "1 bis " + std::to_string(limit) + " oder \"*\""};
        }
        record.Targets[i] = static_cast<int16_t>(number - 1);
    }
    // Lines fill the slots from 0 upwards, so -1 in the first slot means that no target was given.
    record.Defined = record.Targets[0] == -1 && kind == AUXKEY_TURNOUT_GROUP ? 0 : 1;
    return record;
}

Validation HulptoetsModel::Validate(int kind, const QStringList& lines) {
    const auto read = Read(kind, lines);
    if (const auto* refusal = std::get_if<Refusal>(&read)) return *refusal;
    return std::nullopt;
}

Validation HulptoetsModel::Apply(int key, int kind, const QStringList& lines) {
    if (key < 0 || key >= AuxKeyCount) {
        return Refusal{"edToetsInEdit", "Hilfstaste", "1 bis " + std::to_string(AuxKeyCount)};
    }
    const auto read = Read(kind, lines);
    if (const auto* refusal = std::get_if<Refusal>(&read)) return *refusal;
    // Both refusals have returned by now. The definition is stored before the notification goes
    // out, so whoever rereads the key on it finds the new one.
    keys_.SetDefinition(key, std::get<AuxKeyRecord>(read));
    markModified_();
    PostAuxKeyChanged(key);
    return std::nullopt;
}
