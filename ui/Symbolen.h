#pragma once

#include <QCursor>
#include <array>
#include <cstdint>
#include <memory>

#include "ui/SymbolSheets.h"
#include "ui/Tselbmp.h"

// The symbol sheets of a group of panel styles, loaded together and kept until the program
// ends. GUI thread only.
class TSymbolen {
  public:
    // The styles 0 to 3, loaded at program start before the main window exists, and the
    // styles 4 to 7, loaded by the main window's constructor.
    enum class Group { StaticStyles, PanelStyles };

    // Loads every sheet of the group in table order. At the first missing sheet the message
    // has been shown and the result is null.
    static std::unique_ptr<TSymbolen> Load(Group group);

    // The sheet of a role in a style of this group; null when the style has no such sheet.
    const TSelBitmap* Sheet(int style, SheetRole role) const;

  private:
    TSymbolen() = default;

    std::array<std::array<std::unique_ptr<TSelBitmap>, SheetRoleCount>, 8> sheets_;
};

// Styles 0 to 3; null before LoadStyleSheets and after FreeStyleSheets.
extern std::unique_ptr<TSymbolen> StyleSheets;
// Styles 4 to 7; null until the main window's constructor has loaded them.
extern std::unique_ptr<TSymbolen> PanelSymbols;

// Program start and end. False when a sheet is missing (the message has been shown).
bool LoadStyleSheets();
void FreeStyleSheets();

// The sheet of a role in any style, from StyleSheets or PanelSymbols; null when the style
// has no such sheet or its group is not loaded.
const TSelBitmap* SymbolSheet(int style, SheetRole role);

// The style's symbol size: the cell size of its `gleis` sheet. An unknown style, or one not
// loaded, is logged and leaves both outputs unchanged.
void GetSymbolSize(int style, int& width, int& height);

// The style's panel background as a Windows colour, from the second pixel row of its
// `gleis` sheet; style 7 takes the background of style 2. Silver for an unknown style.
uint32_t GetPanelBackgroundColour(int style);

// The drag cursors -34 to -37 (index 0 to 3); an arrow where a picture cannot be loaded.
QCursor LoadDragCursor(int index);
