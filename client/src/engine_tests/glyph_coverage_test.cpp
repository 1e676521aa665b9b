// Every text that the program shows a user lays out in the desktop's default font without an
// unknown glyph, so that a machine without a font for them fails here instead of a user.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "client/context/generated_context.h"
#include "client/src/app_update.h"
#include "client/src/close_prompt.h"
#include "client/src/mute_help.h"
#include "client/src/page_failure.h"
#include "client/src/tray.h"
#include "client_page_scripts.h"
#include "shell/assets/asset_store.h"
#include "shell/headless/headless_runtime.h"

namespace client {
namespace {

struct Text {
  std::string where;
  std::string text;
};

// The texts as the program itself builds them: its tray, its dialogs (taken from the real
// code against the headless shell), its window titles and its own pages.
std::vector<Text> user_facing_texts() {
  shell::ApplicationContext context = generated_context();
  const auto own_pages = context.asset_bundle;
  const shell::PackageIdentity identity = context.package_identity;
  auto runtime = shell::headless::HeadlessRuntime::create(std::move(context));
  runtime->add_window(std::string(kMainWindowLabel));
  shell::AppHandle app = runtime->handle();
  std::vector<Text> texts;

  EXPECT_TRUE(create_tray(app).ok());
  if (auto tray = runtime->tray()) {
    if (tray->tooltip) texts.push_back({"tray tooltip", *tray->tooltip});
    if (tray->menu)
      for (const auto& item : tray->menu->items)
        texts.push_back({"tray item " + item.id, item.label});
  }

  runtime->answer_dialogs({true});
  confirm_close(app);
  show_help(app);
  for (const shell::MessageDialog& d : runtime->dialogs()) {
    texts.push_back({"dialog title", d.title});
    texts.push_back({"dialog message", d.message});
    texts.push_back({"dialog button", d.buttons.accept_label});
    texts.push_back({"dialog button", d.buttons.decline_label});
  }
  // The update dialogs carry the product name as their title.
  for (std::string_view t :
       {kUpToDateMessage, kUpdatePromptMessage, kUpdateAcceptLabel, kUpdateDeclineLabel})
    texts.push_back({"update dialog", std::string(t)});
  texts.push_back({"product name", identity.product_name});

  // What a window shows in place of a page that cannot be shown or does not answer.
  const shell::PageFailureTexts failure = page_failure_texts();
  for (const shell::PageFailureLines* lines :
       {&failure.configured, &failure.page_window, &failure.popup})
    for (const std::string* line :
         {&lines->title, &lines->load_failed, &lines->no_answer, &lines->server_error,
          &lines->process_ended, &lines->not_responding})
      texts.push_back({"failure page", *line});
  texts.push_back({"failure page", failure.reload});
  texts.push_back({"hang notice", failure.wait});

  // The page scripts hold the titles that they give windows.
  for (size_t i = 0; i < page_scripts::kAll.size(); ++i)
    texts.push_back({"page script " + std::string(page_scripts::kNames[i]),
                     std::string(page_scripts::kAll[i])});
  if (own_pages)
    for (const auto& stored : own_pages->asset_store_iter()) {
      const std::string key(stored.path);
      if (key.size() < 5 || key.substr(key.size() - 5) != ".html") continue;
      auto bytes = own_pages->asset_store_get(key);
      EXPECT_TRUE(bytes.has_value()) << key;
      if (bytes) texts.push_back({"own page " + key, std::string(bytes->begin(), bytes->end())});
    }
  return texts;
}

class GlyphCoverage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }

  // GTK's default font, as every label and dialog of the program gets it.
  static PangoLayout* default_layout() {
    gchar* font_name = nullptr;
    g_object_get(gtk_settings_get_default(), "gtk-font-name", &font_name, nullptr);
    PangoFontDescription* font = pango_font_description_from_string(font_name ? font_name : "");
    g_free(font_name);
    PangoContext* context = gdk_pango_context_get();
    PangoLayout* layout = pango_layout_new(context);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    g_object_unref(context);
    return layout;
  }

  static int unknown_glyphs(PangoLayout* layout, const std::string& text) {
    pango_layout_set_text(layout, text.data(), int(text.size()));
    return pango_layout_get_unknown_glyphs_count(layout);
  }
};

TEST_F(GlyphCoverage, EveryUserFacingTextHasAGlyphForEachCharacter) {
  const std::vector<Text> texts = user_facing_texts();
  // The tray's eight items, two dialogs with their titles and the two own pages at least.
  ASSERT_GE(texts.size(), 8u + 4u + 2u);
  PangoLayout* layout = default_layout();
  for (const Text& t : texts) {
    ASSERT_TRUE(g_utf8_validate(t.text.data(), gssize(t.text.size()), nullptr)) << t.where;
    if (unknown_glyphs(layout, t.text) == 0) continue;
    // Name the characters that no font has, one by one.
    std::string missing;
    for (const char* p = t.text.data(); p < t.text.data() + t.text.size();
         p = g_utf8_next_char(p)) {
      const std::string one(p, size_t(g_utf8_next_char(p) - p));
      if (one != "\n" && one != "\r" && unknown_glyphs(layout, one) > 0) missing += one;
    }
    ADD_FAILURE() << t.where << ": no glyph in the default font or its fallbacks for \"" << missing
                  << "\"";
  }
  g_object_unref(layout);
}

}  // namespace
}  // namespace client
