#pragma once
// The camera's factory defect map: one table of defect pixels per resolution row, read from the
// EEPROM image (bzip2-packed tables, optionally followed by the 32-byte calibration stamp), and
// prepared per frame size on first use.

#include <cstdint>
#include <vector>

#include "imaging/defect_point.h"

namespace halvec {

class DefectMap {
public:
    static constexpr std::int32_t kMaxPoints = 32767;  // per table
    static constexpr std::size_t kStampBytes = 32;

    explicit DefectMap(std::uint32_t rows) : tables_(rows) {}

    // Parses an EEPROM image of n bytes. False (and every table cleared) for any fault;
    // readStamp: look at the calibration stamp behind the block.
    bool load(const std::uint8_t* image, std::uint32_t n, bool readStamp);
    void clear();
    // Marks the points of a row for a width x height frame, once. Points on the last column or
    // row have no neighbour on one side: they are dropped, not moved.
    void prepare(std::uint32_t row, std::int32_t w, std::int32_t h);
    const std::vector<DefectPoint>* points(std::uint32_t row) const;
    std::uint32_t rows() const { return static_cast<std::uint32_t>(tables_.size()); }

    static bool stampIsValid(const char* s);
    bool stampValid = false;
    char stamp[kStampBytes] = {};

private:
    struct Table {
        bool loaded = false;
        bool prepared = false;
        std::vector<DefectPoint> points;
    };
    bool loadTables(const std::uint8_t* data, std::uint32_t length, std::uint32_t n);

    std::vector<Table> tables_;
};

}  // namespace halvec
