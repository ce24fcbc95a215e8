#pragma once

#include <array>
#include <string>
#include <vector>

#include "editors/Refusal.h"
#include "operation/Lok.h"

// The speed curve editor's work, without the dialog: a copy of a loco's two profile tables,
// its measured mask and its calibration flag, edited one direction at a time through up to
// 16 bars and a grid of entries 1 and up. Apply stores the copy. GUI thread.
class LokSnelheidModel {
  public:
    static constexpr int BarCount = 16;
    static constexpr int MaxTypedKmh = 1000;

    // One grid row as typed: km/h and the measured mark.
    struct Row {
        std::string kmh;
        std::string measured;
    };

    explicit LokSnelheidModel(TLoks& locos) : locos_(locos) {}

    // A fresh copy of the loco's profile.
    void Load(int loco);
    int Loco() const { return loco_; }
    int HighestStep() const { return highestStep_; }
    int MaxKmh() const { return maxKmh_; }
    bool AutomaticCalibration() const { return calibration_; }
    void SetAutomaticCalibration(bool on) { calibration_ = on; }

    // Bars 1 to 14, and 15 and 16 for 31 and 127 steps.
    int VisibleBars() const;
    // The entry a bar 1 to 16 stands for, and the step number it is labelled with.
    int BarEntry(int bar) const;
    int BarLabel(int bar) const { return EntryLabel(BarEntry(bar)); }
    // The grid's rows stand for entries 1 to RowCount(); labelled with their step.
    int RowCount() const;
    int EntryLabel(int entry) const { return highestStep_ >= 33 ? 4 * entry : entry; }
    // The bar of an entry; 0 when no bar stands for it.
    int BarOfEntry(int entry) const;

    // The direction's table as grid rows.
    std::vector<Row> Rows(int direction) const;
    // A bar moved to `kmh`, with every bar's value by bar (index 0 unused): the grid rows
    // that change and their new km/h, the bar's own entry and the odd entries beside it,
    // which take the midpoint rounded towards the moved bar.
    std::vector<std::pair<int, int>> BarMoved(int bar,
                                              const std::array<int, BarCount + 1>& values) const;

    // Whether grid rows can be stored; a km/h that is no number counts as 0.
    static Validation CheckRows(const std::vector<Row>& rows);
    // The rows into the copy's table of that direction; the measured mask becomes their marks.
    Validation StoreRows(int direction, const std::vector<Row>& rows);
    // Clears the marks and fills the direction's table in a straight line up to the maximum.
    void FillLinear(int direction);
    // The other direction's table into this one.
    void CopyOtherDirection(int direction);
    // The copy into the loco, under LocoLock, and the locos marked modified.
    void Apply();
    const std::array<SpeedProfile, 2>& Profiles() const { return profiles_; }
    uint32_t MeasuredMask() const { return measured_; }

  private:
    TLoks& locos_;
    int loco_ = 0;
    int highestStep_ = 0;
    int maxKmh_ = 0;
    std::array<SpeedProfile, 2> profiles_{};
    uint32_t measured_ = 0;
    bool calibration_ = false;
};
