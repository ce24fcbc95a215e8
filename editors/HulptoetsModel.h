#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <variant>

#include "editors/Refusal.h"
#include "model/Hulptoets.h"

// The auxiliary-key editor's work, without the window: a key's targets as the memo's lines,
// and the lines read back, checked by the key's kind, into the key's definition.
class HulptoetsModel {
  public:
    // The element kinds a key acts on; each has its own caption and number range.
    enum class Targets { Turnouts, Routes, Signals, Macro, Crossings, Blocks, Station };

    // `markModified` marks the layout changed when a key is stored.
    HulptoetsModel(HULPTOETSEN& keys, std::function<void()> markModified);

    static Targets TargetsOf(int kind);
    // The caption of the targets ("Weichen:") and the highest 1-based number allowed.
    static QString TargetsCaption(Targets targets);
    static int TargetsLimit(Targets targets);

    AuxKeyRecord Load(int key) const { return keys_.GetRecord(key); }
    // "*" alone for every element, otherwise one 1-based number per target.
    static QStringList TargetLines(const AuxKeyRecord& record);
    // The definition the lines give: empty lines are dropped; "*" only as the one line; at
    // most 32 lines, each a number in the kind's range. A turnout group key without targets
    // is not defined, every other key is.
    static std::variant<AuxKeyRecord, Refusal> Read(int kind, const QStringList& lines);
    static Validation Validate(int kind, const QStringList& lines);
    // Reads and stores key `key` in one step, keeping its pressed state and use count, and
    // tells the windows. A refusal stores nothing.
    Validation Apply(int key, int kind, const QStringList& lines);

  private:
    HULPTOETSEN& keys_;
    std::function<void()> markModified_;
};
