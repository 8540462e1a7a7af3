// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/calibrate/OutputKeysWriter.h"

#include "setup/OutputKeys.h"
#include "setup/ProfileEditor.h"

namespace sonmira::calibrate {

std::string withOutputKeys(const std::string& bytes, const OutputKeyValues& values) {
    setup::ProfileEditor editor(bytes);
    editor.set(setup::kOutputSection, setup::kDeviceKey, values.device);
    // With an empty volume no set call is made, so the file's existing volume= line, if any, stays
    // as it was.
    if (!values.volume.empty())
        editor.set(setup::kOutputSection, setup::kVolumeKey, values.volume);
    editor.set(setup::kOutputSection, setup::kLevelKey, values.level);
    return editor.bytes();
}

} // namespace sonmira::calibrate
