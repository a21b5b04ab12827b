// The progress sections of the export run, in the current language.
#include "ExportStages.h"
#include "frontends/LanguageText.h"

namespace outfeed {

std::vector<frontends::TaskMgrSectionInfo> ExportSections() {
    using T = frontends::LanguageText::RvtExportFile;
    return {{T::TaskMessage01(), T::TaskExtension01(), 0, false, true},
            {T::TaskMessage02(), T::TaskExtension02(), 1000, true, true},
            {T::TaskMessage03(), T::TaskExtension03(), 0, false, false},
            {T::TaskMessage04(), T::TaskExtension03(), 0, false, false}};
}

}  // namespace outfeed
