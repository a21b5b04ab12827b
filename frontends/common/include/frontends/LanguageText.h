// The user language and the user-visible texts of both programs.
#pragma once

#include <string>

namespace frontends {

enum class LanguageType { EN = 0, JP = 1, CN = 2 };

class LanguageText {
public:
    // Set while the command line is parsed, read by every text accessor.
    static LanguageType CurrentLanguageType;

    // Partsmith shows no texts of its own.
    class Partsmith {};

    // Outfeed's progress sections.
    class RvtExportFile {
    public:
        static std::string TaskMessage01();
        static std::string TaskMessage02();
        static std::string TaskMessage03();
        static std::string TaskMessage04();
        static std::string TaskExtension01();
        static std::string TaskExtension02();
        static std::string TaskExtension03();
    };

    // The text for the current language: Japanese for JP, Chinese for CN, else English.
    static std::string Pick(const char* en, const char* jp, const char* cn);
};

}  // namespace frontends
