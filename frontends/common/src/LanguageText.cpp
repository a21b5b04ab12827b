/*
 * Gives the export's progress messages in the language that one static setting selects, read
 * afresh at every call, so a change shows in later strings and not in those already returned.
 */
#include "frontends/LanguageText.h"

namespace frontends {

LanguageType LanguageText::CurrentLanguageType = LanguageType::EN;

// A language other than JP or CN falls back to English.
std::string LanguageText::Pick(const char* en, const char* jp, const char* cn) {
    switch (CurrentLanguageType) {
    case LanguageType::JP:
        return jp;
    case LanguageType::CN:
        return cn;
    default:
        return en;
    }
}

using RF = LanguageText::RvtExportFile;

std::string RF::TaskMessage01() {
    return Pick("Preparing the export ...", "出力の準備処理を行っています...", "准备输出...");
}
std::string RF::TaskMessage02() { return Pick("Exporting elements ...", "要素を出力しています...", "输出元素..."); }
std::string RF::TaskMessage03() {
    return Pick("Writing a project file ...", "プロジェクトファイルを書き込みしています...", "我正在写一个项目文件...");
}
std::string RF::TaskMessage04() {
    return Pick("Process of terminating ...", "終了処理を行っています...", "我们正在终止...");
}
// The placeholders {0} and {1} are returned unfilled, so each translation must keep both.
std::string RF::TaskExtension01() { return Pick("{0} % / {1} %", "{0} % / {1} %", "{0} % / {1} %"); }
std::string RF::TaskExtension02() { return Pick("{0} points / {1} points", "{0} 点 / {1} 点", "{0} 分 / {1} 分"); }
std::string RF::TaskExtension03() { return Pick("", "", ""); }

}  // namespace frontends
