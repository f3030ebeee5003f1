#pragma once

// Loads Qt's own Simplified Chinese texts (the standard buttons of message
// boxes: 重试, 取消, 确定, ...) into the running application. The program
// speaks only Chinese, so they are loaded whatever the process's locale is.
// Call once, after the application object exists and before any window is
// built; false when Qt's translation files are not installed.
bool installQtChineseTranslations();
