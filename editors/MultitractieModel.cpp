/*
 * Turns typed loco numbers into the locos that follow a leader, and back. No follower list is kept
 * here: Followers derives it by scanning the TractionLeader of every record. Load shows the result
 * as numbers, Check refuses unusable input without changing anything, and Apply runs Check before
 * it rewrites the links.
 */
#include "editors/MultitractieModel.h"

#include <mutex>

#include "editors/NumberFields.h"
#include "operation/Lok.h"

namespace {

// The loco index of a typed number; NoLoco for an empty field, -1 when it is no number.
int ReadFollower(const std::string& text) {
    bool ok = false;
    const QString trimmed = QString::fromStdString(text).trimmed();
    if (trimmed.isEmpty()) return NoLoco;
    const int number = trimmed.toInt(&ok);
    if (!ok) return -1;
    // Typed numbers count from 1: "7" gives index 6, while "0" means no loco, just like an empty
    // field.
    return number == 0 ? NoLoco : number - 1;
}

std::string FieldName(size_t field) {
    return "edLok" + std::to_string(field + 1);
}

}  // namespace

std::vector<int> MultitractieModel::Followers(int leader) const {
    std::vector<int> followers;
    for (int loco = 0; loco < LocoCount; ++loco) {
        const LocoRecord* record = locos_.GetRecord(loco);
        if (loco != leader && record->TractionLeader == leader) followers.push_back(loco);
    }
    return followers;
}

MultitractieModel::Texts MultitractieModel::Load(int leader) const {
    Texts texts;
    const std::vector<int> followers = Followers(leader);
    for (size_t k = 0; k < texts.size() && k < followers.size(); ++k)
        texts[k] = std::to_string(followers[k] + 1);
    return texts;
}

Validation MultitractieModel::Check(int leader, const Texts& texts) const {
    for (size_t k = 0; k < texts.size(); ++k) {
        const int loco = ReadFollower(texts[k]);
        if (loco == NoLoco) continue;
        const std::string caption = "Lok " + std::to_string(k + 1);
        // Tested before GetRecord, so that only an index from 0 to LocoCount - 1 reaches it.
        if (loco < 0 || loco >= LocoCount)
            return Refusal{FieldName(k), caption, "1 bis " + std::to_string(LocoCount)};
        if (loco == leader) return Refusal{FieldName(k), caption, "nicht die führende Lok"};
        if (!locos_.GetRecord(loco)->InUse())
            return Refusal{FieldName(k), caption, "eine angelegte Lok"};
        // A follower's own followers would not follow the leader.
        if (!Followers(loco).empty())
            return Refusal{FieldName(k), caption, "keine Lok, der selbst Loks folgen"};
    }
    return std::nullopt;
}

Validation MultitractieModel::Apply(int leader, const Texts& texts) {
    if (Validation refusal = Check(leader, texts)) return refusal;
    {
        std::lock_guard lock(LocoLock);
        // Followers returns its own vector, so clearing the links does not disturb this loop.
        for (const int follower : Followers(leader))
            locos_.ClearTractionLeader(follower);
        // The old links are gone by now, so a loco whose field was emptied no longer follows.
        for (const std::string& text : texts) {
            const int loco = ReadFollower(text);
            if (loco != NoLoco) locos_.SetTractionLeader(leader, loco);
        }
    }
    locos_.MarkModified();
    return std::nullopt;
}
