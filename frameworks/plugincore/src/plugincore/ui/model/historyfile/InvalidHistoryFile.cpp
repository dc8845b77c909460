/*
 * Words the wrong-magic error: 5 gives "Invalid magic number 5", and description() adds the class
 * name after the base text.
 */
#include "plugincore/ui/model/historyfile/InvalidHistoryFile.h"

namespace Exception {

InvalidHistoryFile::InvalidHistoryFile(std::uint32_t magic)
    : Base(String("Invalid magic number %1").arg(static_cast<unsigned int>(magic))) {}

String InvalidHistoryFile::description() const {
    return Base::description() + "\nInvalidHistoryFile\n";
}

} // namespace Exception
