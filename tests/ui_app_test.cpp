// SPDX-License-Identifier: GPL-3.0-or-later
// The program's own start-up puts Qt's texts (its dialogs, its boxes' buttons,
// its edit menus) in the system's language, as the rest of the desktop
// shows them. Run as child processes on Qt's offscreen platform.
#include <gtest/gtest.h>

#include <cstdlib>

#include "process.h"

namespace movra {
namespace {

using test::Process;

TEST(WindowLanguage, QtsOwnTextsFollowTheSystemsLanguage) {
  struct Case {
    const char* lang;  // LANG, with no LC_ALL, LC_MESSAGES or LANGUAGE
    const char* texts;
  };
  for (const Case& c : {Case{"zh_CN.UTF-8", "撤消(&U)\n确定\n"}, Case{"de_DE.UTF-8", "&Rückgängig\nOK\n"},
                        Case{"C.UTF-8", "&Undo\nOK\n"}}) {
    Process app(MOVRA_APP_TEXTS_PATH, {}, {}, [&] {
      ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
      for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"}) ::unsetenv(name);
      ::setenv("LANG", c.lang, 1);
    });
    ASSERT_EQ(app.Wait(), 0) << c.lang << ": " << app.err();
    EXPECT_EQ(app.out(), c.texts) << c.lang;
  }
}

}  // namespace
}  // namespace movra
