#pragma once
// The built-in model catalogue: 21 model classes, registered into the model table while the
// program loads (USB3 entry, then its "(USB2.0)" twin, in catalogue order).

#include <cstddef>
#include <span>

#include "models/model_row.h"

namespace halvec {

class BuiltinModels {
public:
    static constexpr std::size_t kRowCount = 21;
    static constexpr std::size_t kEntryCount = 2 * kRowCount;

    static std::span<const ModelRow> rows();
    // Registers the 42 entries once; later calls do nothing. A static initialiser runs it at load;
    // tests call it after emptying the table.
    static void ensureRegistered();
    // Registers the 42 entries again (into whatever free entries are left).
    static void registerAll();
    // The row of a model key, or null.
    static const ModelRow* findRow(const char* key);
};

// ModelInfoPtrs[i]: the record of table entry i once it is registered, else null.
const ModelInfo* modelInfoPtr(std::size_t index);

}  // namespace halvec
