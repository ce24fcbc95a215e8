#pragma once

#include <array>
#include <functional>
#include <string>

#include "editors/Refusal.h"
#include "model/Opties.h"
#include "model/TrainCategories.h"

class SerialPortMap;

// The options dialog's text fields as typed; the lists and check boxes go into the copy
// directly, since they cannot hold a wrong value.
struct OptionsTexts {
    static constexpr int CategoryRows = TrainCategoryList::Count - 1;  // categories 1 to 16

    std::string sensorPollMs, secondsPerMinute, departurePause, reversingChance, scale;
    std::string tcpPort, webPort, debounceMs, serverName;
    bool webOn = false;
    std::array<std::string, CategoryRows> categoryNames;
    std::array<std::string, CategoryRows> passengerMarks;  // exactly "ja" for a passenger train
};

// The options dialog's work without its widgets: a copy of the options and the train
// categories taken at show, edited by the dialog and put in place only at OK. GUI thread.
class OptiesModel {
  public:
    // The main window's part of OK: the edited options replace the current ones; with
    // `stationsChanged` a running operation is stopped first.
    using ApplyChange = std::function<void(const OPTIES& edited, bool stationsChanged)>;

    // A fresh copy of the options and categories; an empty loco file name is set after the
    // layout's file name (`layoutFile`), or "Quorailix.lok" when the layout has none.
    void Load(const OPTIES& options, const TrainCategoryList& categories,
              const std::string& layoutFile);

    OPTIES& Edited() { return edited_; }
    const OPTIES& Edited() const { return edited_; }
    const TrainCategoryList& Categories() const { return categories_; }

    // The texts as the fields show them.
    OptionsTexts Texts() const;
    // Checks every text and, when all are good, stores them into the copy. An empty text
    // takes the field's default. A refusal names the first bad field and stores nothing.
    Validation StoreTexts(const OptionsTexts& texts);

    // A product chosen for slot 0..3 by its type id: slot 1 holding the network product makes
    // this instance a network client (and no server); any other product in slot 1 ends the
    // client mode only. True when the product has settings to edit.
    bool ChooseProduct(int slot, int typeId);
    // Whether the product of a slot has a settings dialog: it is neither "keine" nor the
    // network.
    bool HasSettings(int slot) const;

    // What the slot's label shows: the address of a network product, else the port's device
    // from the port file or the port's text; "-" for "keine" and the network.
    std::string SlotLabel(int slot, const SerialPortMap& ports) const;

    // The stations must be made again when a slot or the RailCom port differs from `current`.
    bool StationsChanged(const OPTIES& current) const;

    // OK: the categories, then the options through `apply`, then the options file. False when
    // the file could not be written (the options are in place all the same).
    bool Apply(const ApplyChange& apply) const;

    // The type id of the product named `name`, searched from the last row down to the second;
    // 0 ("keine") when none has that name.
    static int TypeIdOfName(const std::string& name);

  private:
    OPTIES edited_;
    TrainCategoryList categories_;
};

// The open dialog's filter for a start-up file: 1 layout, 3 panels, 4 macros, 5 timetable,
// 6 trains (the position in its filter list, counted from 1).
int StartupFileFilter(StartupFile file);
// A chosen file as the field takes it: relative to `currentFolder` when `relative` is set,
// else the full path.
std::string StartupFileText(const std::string& chosen, bool relative,
                            const std::string& currentFolder);
