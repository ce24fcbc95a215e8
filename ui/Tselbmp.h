#pragma once

#include <QImage>
#include <QRect>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class QPainter;

// The raster operations the drawers compose a cell with, by their Windows values.
enum RasterOperation : uint32_t {
    SRCCOPY = 0x00CC0020,   // copy the cell
    SRCPAINT = 0x00EE0086,  // OR the cell onto the target: black leaves the target unchanged
    SRCAND = 0x008800C6,    // AND the cell onto the target: white leaves the target unchanged
};

// A picture cut into a grid of equal cells; a cell is drawn opaque with a raster operation,
// or, on a transparent sheet, with every pixel of the colour of pixel (0, 0) left out.
// GUI thread only; read-only once loaded.
class TSelBitmap {
  public:
    // Loads a sheet; a relative file name is taken below the program's folder and '\' counts
    // as '/'. When the file is missing or no picture, shows
    // 'Bitmap "<file name>" nicht gefunden.' (caption "Fehler") and returns null.
    static std::unique_ptr<TSelBitmap> Load(const std::string& fileName, int columns, int rows,
                                            bool transparent);

    // A sheet made from a picture in memory. Cells are the picture's size divided by the grid
    // (integer division: pixels beyond the last whole cell are never shown).
    TSelBitmap(const QImage& picture, int columns, int rows, bool transparent,
               std::string name = {});
    ~TSelBitmap();
    TSelBitmap(const TSelBitmap&) = delete;
    TSelBitmap& operator=(const TSelBitmap&) = delete;

    // Counts every sheet made and freed; whatever keeps sheets by address is valid while the
    // count stays the same. Any thread.
    static uint64_t Generation() { return generation_.load(std::memory_order_relaxed); }

    // Draws cell (column, row) with its top-left corner at (x, y), at the sheet's own pixel
    // size. `copyMode` is SRCCOPY, SRCPAINT or SRCAND; a transparent sheet ignores it. A cell
    // outside the grid draws nothing and is logged. The painter's device must be a QImage.
    void Draw(QPainter& canvas, int column, int row, int x, int y, uint32_t copyMode) const;

    int GetCellWidth() const { return cellWidth_; }
    int GetCellHeight() const { return cellHeight_; }
    int Columns() const { return columns_; }
    int Rows() const { return rows_; }
    bool IsTransparent() const { return transparent_; }
    // The see-through colour as a Windows colour value (red in the low byte); 0 when opaque.
    uint32_t TransparentColour() const { return transparentColour_; }
    // The picture as loaded, the key colour cleared when transparent, in the smallest format
    // that keeps its pixels (indexed, RGB888 or premultiplied ARGB32).
    const QImage& Picture() const { return picture_; }
    QRect CellRect(int column, int row) const;

  private:
    QImage picture_;
    std::string name_;
    int columns_;
    int rows_;
    int cellWidth_;
    int cellHeight_;
    bool transparent_;
    uint32_t transparentColour_ = 0;

    static std::atomic<uint64_t> generation_;
};

// The path a sheet's file name stands for: relative names below the program's folder.
std::string SymbolFilePath(const std::string& fileName);
