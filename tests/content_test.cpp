// Checks the generated content against the authored level list: the game
// trusts catalogue.json blindly at run time, so any slip must show up here.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The build must define GEOQUIZ_SOURCE_ASSETS. The paths below are built from this one during
// static initialisation, which runs top to bottom within a file, so it has to stay first.
const fs::path kAssets = GEOQUIZ_SOURCE_ASSETS;
const fs::path kContent = kAssets / "content";
// The level list sits beside the assets folder, not in it. With a trailing slash on kAssets,
// parent_path() would return the assets folder itself and this path would be wrong.
const fs::path kLevelList = kAssets.parent_path() / "tools" / "content" / "levels.json";
const fs::path kAnswerButton = kAssets / "scene" / "prefabs" / "answer_button.json";
const std::array<const char*, 3> kTables = {"EN.json", "RU.json", "PORT.json"};
// Order matters: the button width test takes index 1 for a bold label and index 0 otherwise.
const std::array<const char*, 2> kFonts = {"NotoSans-Regular.ttf", "NotoSans-Bold.ttf"};

// A file that cannot be opened is recorded with its path first; json::parse then throws on the
// empty input, so no caller goes on with a half-read document.
json readJson(const fs::path& file) {
  std::ifstream in(file);
  EXPECT_TRUE(in.good()) << "cannot open " << file;
  return json::parse(in);
}

// Loads the JSON once per suite and shares it among the tests. The derived fixtures hide the two
// static functions and reuse the same pointers, so they must call the base versions themselves.
class ContentTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    catalogue_ = new json(readJson(kContent / "catalogue.json"));
    levelList_ = new json(readJson(kLevelList));
    tables_ = new std::map<std::string, json>;
    for (const char* t : kTables) (*tables_)[t] = readJson(kAssets / "Localization" / t);
  }
  static void TearDownTestSuite() {
    delete catalogue_;
    delete levelList_;
    delete tables_;
  }

  // Flattens the parts into one list in play order. The levels are copies, so a test can keep them
  // without touching the shared catalogue.
  static std::vector<json> levels() {
    std::vector<json> all;
    for (const auto& part : (*catalogue_)["parts"])
      for (const auto& level : part["levels"]) all.push_back(level);
    return all;
  }
  static std::string rightAnswer(const json& level) {
    // numberOfTrue counts buttons from 1, so a value of 3 picks answers[2]. It has to lie within
    // the answers array.
    return level["answers"][level["numberOfTrue"].get<int>() - 1].get<std::string>();
  }

  static json* catalogue_;
  static json* levelList_;
  static std::map<std::string, json>* tables_;
};

json* ContentTest::catalogue_ = nullptr;
json* ContentTest::levelList_ = nullptr;
std::map<std::string, json>* ContentTest::tables_ = nullptr;

TEST_F(ContentTest, NinePartsOfSixteenLevelsWithDistinctRightAnswers) {
  const auto& parts = (*catalogue_)["parts"];
  ASSERT_EQ(parts.size(), 9u);
  for (const auto& part : parts) EXPECT_EQ(part["levels"].size(), 16u);
  std::set<std::string> right;
  for (const auto& level : levels()) right.insert(rightAnswer(level));
  // 9 parts of 16 levels make 144, so a country that is the right answer twice, even in different
  // parts, leaves the set smaller.
  EXPECT_EQ(right.size(), 144u);
}

TEST_F(ContentTest, LevelsMatchTheAuthoredListAndItsRegions) {
  // Turns the region-to-members lists into a country-to-region lookup. A country listed under two
  // regions keeps the one visited last.
  std::map<std::string, std::string> regionOf;
  for (const auto& [region, members] : (*levelList_)["regions"].items())
    for (const auto& k : members) regionOf[k.get<std::string>()] = region;

  const auto& authoredParts = (*levelList_)["parts"];
  const auto& parts = (*catalogue_)["parts"];
  // Both lists are walked with the same indices below, so a difference in length has to end the
  // test before any element is read.
  ASSERT_EQ(authoredParts.size(), parts.size());
  for (size_t p = 0; p < parts.size(); ++p) {
    const auto& authored = authoredParts[p]["levels"];
    ASSERT_EQ(authored.size(), parts[p]["levels"].size());
    for (size_t i = 0; i < authored.size(); ++i) {
      const auto& level = parts[p]["levels"][i];
      const std::string country = authored[i]["country"];
      const std::string region = authored[i]["region"];
      SCOPED_TRACE("part " + std::to_string(p + 1) + " level " + std::to_string(i + 1) + " " + country);

      // The type and range checks are fatal because n is used as an index right after:
      // rightAnswer() and the flag check both read element n - 1.
      ASSERT_TRUE(level["numberOfTrue"].is_number_integer());
      const int n = level["numberOfTrue"];
      ASSERT_GE(n, 1);
      ASSERT_LE(n, 4);
      EXPECT_EQ(rightAnswer(level), country);
      EXPECT_EQ(level["afterAnswer"], country);
      EXPECT_TRUE(level["hintShowAnswerLevel"].is_boolean());

      const auto& answers = level["answers"];
      ASSERT_EQ(answers.size(), 4u);
      std::set<std::string> distinct;
      for (const auto& a : answers) {
        distinct.insert(a.get<std::string>());
        // A country that belongs to no region looks up as an empty string, so it fails here
        // against a named region as well.
        EXPECT_EQ(regionOf[a.get<std::string>()], region) << a << " is not from " << region;
      }
      EXPECT_EQ(distinct.size(), 4u);

      // Flags go with the buttons: each answer shows its own country's flag.
      ASSERT_EQ(level["flags"].size(), 4u);
      for (size_t b = 0; b < 4; ++b)
        EXPECT_EQ(level["flags"][b], "flags/" + answers[b].get<std::string>() + ".png");
      // The same 1-based button number selects the flag: with n equal to 2, flagOfTrueAnswer must
      // equal flags[1].
      EXPECT_EQ(level["flagOfTrueAnswer"], level["flags"][n - 1]);
      EXPECT_EQ(level["picture"], "pictures/" + country + ".png");
    }
  }
}

TEST_F(ContentTest, RightAnswerIsSpreadEvenlyOverTheButtonsOfEachPart) {
  // A player who learns "it is usually button 3" should learn nothing.
  std::vector<int> order;
  for (size_t p = 0; p < (*catalogue_)["parts"].size(); ++p) {
    // Five slots let the button numbers 1 to 4 index directly. A stray 0 lands in the spare slot
    // and leaves some button short of four, while a number above 4 makes at() throw.
    std::array<int, 5> count{};
    for (const auto& level : (*catalogue_)["parts"][p]["levels"]) {
      ++count.at(level["numberOfTrue"].get<int>());
      order.push_back(level["numberOfTrue"].get<int>());
    }
    // Sixteen levels over four buttons gives exactly four each.
    for (int b = 1; b <= 4; ++b) EXPECT_EQ(count[b], 4) << "part " << p + 1 << " button " << b;
  }
  // Length of the current streak on one button. Buttons 2, 2, 3 give runs 1, 2, 1, while 2, 2, 2
  // reaches 3 and fails. The order list spans all parts, so a streak crossing from one part into
  // the next counts too.
  int run = 0;
  for (size_t i = 0; i < order.size(); ++i) {
    run = i > 0 && order[i] == order[i - 1] ? run + 1 : 1;
    EXPECT_LE(run, 2) << "level " << i + 1 << " in play order is the third in a row on button " << order[i];
  }
}

TEST_F(ContentTest, EveryKeyHasATextInEveryLanguage) {
  std::vector<std::string> partKeys = {"level", "open now", "soon"};
  for (int i = 1; i <= 11; ++i) {
    partKeys.push_back(std::to_string(i));
    partKeys.push_back(std::to_string(i) + "_");
  }
  for (const auto& [name, table] : *tables_) {
    SCOPED_TRACE(name);
    // The tables are const here, and operator[] on a const json object requires the key to exist.
    // This fatal check therefore has to come before the lookups below.
    for (const char* section : {"countries", "answers", "parts"}) ASSERT_TRUE(table.contains(section)) << section;
    // Tests for the key first for the same reason, then for a string, since get<std::string>()
    // throws on other types.
    const auto nonEmpty = [](const json& section, const std::string& key) {
      return section.contains(key) && section[key].is_string() && !section[key].get<std::string>().empty();
    };
    for (const auto& level : levels()) {
      for (const auto& a : level["answers"]) EXPECT_TRUE(nonEmpty(table["countries"], a)) << "country " << a;
      // The fact shown after an answer is looked up by the country name held in afterAnswer, in a
      // section separate from the button names.
      EXPECT_TRUE(nonEmpty(table["answers"], level["afterAnswer"])) << "fact " << level["afterAnswer"];
    }
    for (const auto& k : partKeys) EXPECT_TRUE(nonEmpty(table["parts"], k)) << "parts." << k;
  }
}

TEST_F(ContentTest, NamesAreDistinctWithinEachLanguage) {
  // Two buttons reading the same would make a level unanswerable.
  for (const auto& [name, table] : *tables_) {
    std::map<std::string, std::string> seen;
    for (const auto& [key, text] : table["countries"].items()) {
      // Keyed by the visible text. When the text is already there, emplace inserts nothing and
      // returns the earlier entry, so the message can name both countries. The comparison is
      // exact: names differing only in case count as distinct.
      auto [it, fresh] = seen.emplace(text.get<std::string>(), key);
      EXPECT_TRUE(fresh) << name << ": " << key << " and " << it->second << " are both " << text;
    }
  }
}

// Every character of every table, as code points.
std::set<Uint32> codePoints(const json& v) {
  // Walks objects and arrays recursively and gathers characters from string values only. Object
  // keys, numbers, booleans and nulls add nothing.
  std::set<Uint32> out;
  if (v.is_object()) {
    for (const auto& [k, x] : v.items()) out.merge(codePoints(x));
  } else if (v.is_array()) {
    for (const auto& x : v) out.merge(codePoints(x));
  } else if (v.is_string()) {
    const std::string s = v.get<std::string>();
    for (size_t i = 0; i < s.size();) {
      const auto c = static_cast<unsigned char>(s[i]);
      // The first byte of a UTF-8 sequence tells its length: below 0x80 one byte, below 0xE0 two,
      // below 0xF0 three, otherwise four.
      const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      // The mask drops the length bits of the first byte, and each following byte then adds six
      // bits. For D0 96, n is 2, D0 & 1F gives 10 hex, and shifting by six and adding 16 hex
      // yields U+0416.
      Uint32 cp = n == 1 ? c : c & (0x7F >> n);
      for (int j = 1; j < n && i + j < s.size(); ++j) cp = (cp << 6) | (static_cast<unsigned char>(s[i + j]) & 0x3F);
      out.insert(cp);
      i += n;
    }
  }
  return out;
}

class FontTest : public ContentTest {
 protected:
  // The base call loads the tables that both font tests read. TTF_Init has to succeed before a
  // font is opened.
  static void SetUpTestSuite() {
    ContentTest::SetUpTestSuite();
    ASSERT_EQ(TTF_Init(), 0) << TTF_GetError();
  }
  static void TearDownTestSuite() {
    TTF_Quit();
    ContentTest::TearDownTestSuite();
  }
  // The caller owns the font and closes it before the suite ends with TTF_Quit. A failed open is
  // recorded here and returns null, so callers only need to skip it.
  static TTF_Font* open(const char* file, int px) {
    TTF_Font* f = TTF_OpenFont((kAssets / "fonts" / file).string().c_str(), px);
    EXPECT_NE(f, nullptr) << file << ": " << TTF_GetError();
    // Hinting changes glyph widths, so measuring with another mode could give a different answer
    // from the screen.
    if (f) TTF_SetFontHinting(f, TTF_HINTING_LIGHT);  // as the game draws
    return f;
  }
};

TEST_F(FontTest, FontsHaveEveryCharacterTheTablesUse) {
  // The fonts are cut down to what the texts need; a new text must not show boxes.
  for (const char* file : kFonts) {
    TTF_Font* f = open(file, 20);
    if (!f) continue;
    for (const auto& [name, table] : *tables_)
      for (Uint32 cp : codePoints(table)) {
        if (cp < 0x20) continue;  // line breaks
        EXPECT_TRUE(TTF_GlyphIsProvided32(f, cp)) << file << " lacks U+" << std::hex << cp << " used in " << name;
      }
    TTF_CloseFont(f);
  }
}

TEST_F(FontTest, EveryAnswerNameFitsItsButtonInEveryLanguage) {
  // The width of the name label comes from the answer button prefab: the
  // button's width plus the label's (negative) size, at the label's font size.
  const json button = readJson(kAnswerButton);
  ASSERT_TRUE(button["rect"]["size"].is_array());
  const json* label = nullptr;
  for (const auto& child : button["children"])
    if (child["name"] == "Text") label = &child;
  ASSERT_NE(label, nullptr);
  const double boxWidth = button["rect"]["size"][0].get<double>() + (*label)["rect"]["size"][0].get<double>();
  const double fontSize = (*label)["label"]["size"].get<double>();
  const char* file = (*label)["label"].value("bold", false) ? kFonts[1] : kFonts[0];

  std::set<std::string> keys;
  for (const auto& level : levels())
    for (const auto& a : level["answers"]) keys.insert(a.get<std::string>());
  // Room to spare, not a fit to the last unit: a name may fill at most 98 %
  // of its label, so a font's hinting or a slightly narrower phone cannot clip it.
  constexpr double kMargin = 0.02;
  // The reference canvas and a 720-pixel-wide phone: hinting rounds differently.
  for (double scale : {1.0, 720.0 / 1080.0}) {
    TTF_Font* f = open(file, static_cast<int>(std::lround(fontSize * scale)));
    if (!f) continue;
    const int room = static_cast<int>(std::floor(boxWidth * scale * (1.0 - kMargin)));
    for (const auto& [name, table] : *tables_) {
      for (const auto& key : keys) {
        const std::string text = table["countries"].value(key, "");
        int w = 0;
        int h = 0;
        ASSERT_EQ(TTF_SizeUTF8(f, text.c_str(), &w, &h), 0) << TTF_GetError();
        EXPECT_LE(w, room) << name << " " << key << " \"" << text << "\" at scale " << scale << ": " << w << " of " << boxWidth * scale;
      }
    }
    TTF_CloseFont(f);
  }
}

// A child's box in its parent's units, from a single anchor point, its pivot,
// position and size (the form the parts-list cards use).
struct Box {
  double x0, y0, x1, y1;
};
Box boxOf(const json& rect, double parentW, double parentH) {
  const auto pair = [&](const char* key, double fallback) {
    if (!rect.contains(key)) return std::array<double, 2>{fallback, fallback};
    return std::array<double, 2>{rect[key][0].get<double>(), rect[key][1].get<double>()};
  };
  const auto anchor = pair("anchor", 0.5);
  const auto pivot = pair("pivot", 0.5);
  const auto pos = pair("pos", 0);
  const auto size = pair("size", 0);
  const double x0 = anchor[0] * parentW + pos[0] - pivot[0] * size[0];
  const double y0 = anchor[1] * parentH + pos[1] - pivot[1] * size[1];
  return {x0, y0, x0 + size[0], y0 + size[1]};
}

const json& childNamed(const json& node, const std::string& name) {
  for (const auto& c : node["children"])
    if (c["name"] == name) return c;
  ADD_FAILURE() << "no child " << name;
  static const json none = json::object();
  return none;
}

TEST_F(FontTest, PartTextsFitTheirCardsAtFullSizeAndClearTheSoonPill) {
  // A text wider than its box is set smaller by the renderer: one title in a
  // smaller size than its neighbours looks like a mistake. Every part text
  // fits its box at the label's own size, with the same 2 % to spare.
  constexpr double kMargin = 0.02;
  // parentW: for a label stretched across its parent (anchorMin/anchorMax), the parent's width.
  const auto check = [&](const json& label, const fs::path& prefab, const std::vector<std::string>& keys,
                         double parentW = 0) {
    const double room = label["rect"].contains("anchorMax")
                            ? parentW * (label["rect"]["anchorMax"][0].get<double>() -
                                         label["rect"]["anchorMin"][0].get<double>()) +
                                  label["rect"]["size"][0].get<double>()
                            : label["rect"]["size"][0].get<double>();
    const double size = label["label"]["size"].get<double>();
    const char* file = label["label"].value("bold", false) ? kFonts[1] : kFonts[0];
    for (double scale : {1.0, 720.0 / 1080.0}) {
      TTF_Font* f = open(file, static_cast<int>(std::lround(size * scale)));
      if (!f) continue;
      for (const auto& [name, table] : *tables_)
        for (const auto& key : keys) {
          const std::string text = table["parts"].value(key, "");
          int w = 0;
          int h = 0;
          ASSERT_EQ(TTF_SizeUTF8(f, text.c_str(), &w, &h), 0) << TTF_GetError();
          EXPECT_LE(w, std::floor(room * scale * (1.0 - kMargin)))
              << name << " parts." << key << " \"" << text << "\" in " << prefab.filename() << " " << label["name"]
              << " at scale " << scale << ": " << w << " of " << room * scale;
        }
      TTF_CloseFont(f);
    }
  };
  const fs::path partButton = kAssets / "scene" / "prefabs" / "part_button.json";
  const fs::path soonCard = kAssets / "scene" / "prefabs" / "soon_card.json";
  const json part = readJson(partButton);
  const json soon = readJson(soonCard);
  std::vector<std::string> titles;
  std::vector<std::string> descriptions;
  for (int i = 1; i <= 9; ++i) {
    titles.push_back(std::to_string(i));
    descriptions.push_back(std::to_string(i) + "_");
  }
  check(childNamed(part, "Title Text"), partButton, titles);
  check(childNamed(part, "Description Text"), partButton, descriptions);
  check(childNamed(soon, "Title Text"), soonCard, {"10", "11"});
  check(childNamed(soon, "Description Text"), soonCard, {"10_", "11_"});
  const json& pill = childNamed(soon, "SOON");
  check(childNamed(pill, "Text"), soonCard, {"soon"}, pill["rect"]["size"][0].get<double>());

  // The soon card's description and its pill share the lower half of the
  // card: the text's box must end well before the pill begins.
  const double w = soon["rect"]["size"][0].get<double>();
  const double h = soon["rect"]["size"][1].get<double>();
  for (const char* name : {"Title Text", "Description Text"}) {
    const Box text = boxOf(childNamed(soon, name)["rect"], w, h);
    const Box badge = boxOf(pill["rect"], w, h);
    const bool apartVertically = text.y0 >= badge.y1 || text.y1 <= badge.y0;
    EXPECT_TRUE(apartVertically || text.x1 + 16 <= badge.x0)
        << name << " ends at " << text.x1 << ", the pill begins at " << badge.x0;
  }
}

struct ImageSize {
  int w = 0;
  int h = 0;
};

// A file that cannot be loaded yields 0 by 0, so callers need no separate failure path: a
// comparison with a real size fails by itself.
ImageSize decode(const fs::path& file) {
  SDL_Surface* s = IMG_Load(file.string().c_str());
  if (!s) return {};
  ImageSize size{s->w, s->h};
  SDL_FreeSurface(s);
  return size;
}

// True when every visible pixel is white, so the scene's tint gives the icon its colour.
bool isWhiteOnly(const fs::path& file) {
  SDL_Surface* loaded = IMG_Load(file.string().c_str());
  if (!loaded) return false;
  // RGBA32 puts the bytes in the order red, green, blue, alpha on any platform, whatever format
  // the PNG was decoded to. The pixel indexing below depends on that.
  SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(loaded);
  if (!s) return false;
  bool white = true;
  for (int y = 0; y < s->h && white; ++y) {
    // Rows are stepped by pitch, in bytes, because a surface may pad its rows beyond four bytes
    // per pixel.
    const auto* row = static_cast<const Uint8*>(s->pixels) + y * s->pitch;
    for (int x = 0; x < s->w; ++x) {
      const Uint8* px = row + 4 * x;
      // Fully transparent pixels may hold any colour, as it is not seen. Any other pixel needs all
      // three channels at 240 or more, which leaves some tolerance: 250, 245, 240 passes and 255,
      // 255, 239 fails.
      if (px[3] > 0 && (px[0] < 240 || px[1] < 240 || px[2] < 240)) {
        white = false;
        break;
      }
    }
  }
  SDL_FreeSurface(s);
  return white;
}

class ImageTest : public ContentTest {
 protected:
  static void SetUpTestSuite() {
    ContentTest::SetUpTestSuite();
    IMG_Init(IMG_INIT_PNG);
  }
  static void TearDownTestSuite() {
    IMG_Quit();
    ContentTest::TearDownTestSuite();
  }
  static void expectImage(const fs::path& file, int w, int h) {
    const ImageSize s = decode(file);
    EXPECT_EQ(s.w, w) << file << ": " << IMG_GetError();
    EXPECT_EQ(s.h, h) << file;
  }
};

TEST_F(ImageTest, LevelPicturesAndFlagsDecodeAtTheirSize) {
  // Levels share flags, so they are collected first and each file is decoded once.
  std::set<std::string> flags;
  for (const auto& level : levels()) {
    expectImage(kContent / level["picture"].get<std::string>(), 480, 480);
    for (const auto& f : level["flags"]) flags.insert(f.get<std::string>());
  }
  for (const auto& f : flags) expectImage(kContent / f, 240, 180);
}

// The box of pixels that are not fully transparent, how many pixels inside
// it are not fully opaque, and the brightest opaque pixel on its edge (by its
// darkest channel: a white field running to the edge vanishes on white).
struct Opaque {
  SDL_Rect box{};
  int translucent = 0;
  int brightestEdge = 0;
};

// Works in two passes, since the second needs the finished box: the first finds the extent of the
// visible pixels, the second inspects the pixels within it. An image that fails to load or has no
// visible pixel returns the zero defaults.
Opaque opaqueBox(const fs::path& file) {
  SDL_Surface* loaded = IMG_Load(file.string().c_str());
  if (!loaded) return {};
  SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(loaded);
  if (!s) return {};
  const auto alpha = [s](int x, int y) { return (static_cast<const Uint8*>(s->pixels) + y * s->pitch)[4 * x + 3]; };
  // The bounds start inside out so that the first visible pixel sets all four. x1 stays at -1 only
  // if there was none.
  int x0 = s->w, y0 = s->h, x1 = -1, y1 = -1;
  for (int y = 0; y < s->h; ++y)
    for (int x = 0; x < s->w; ++x)
      if (alpha(x, y) > 0) {
        x0 = std::min(x0, x), x1 = std::max(x1, x);
        y0 = std::min(y0, y), y1 = std::max(y1, y);
      }
  Opaque out;
  if (x1 >= 0) {
    // Both ends are inclusive, hence the + 1: columns 0 to 239 make a width of 240.
    out.box = {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        // Fully transparent pixels inside the box count as well, so a shape that does not fill its
        // rectangle gives a high number even when drawn without seams.
        out.translucent += alpha(x, y) < 255;
        const Uint8* px = static_cast<const Uint8*>(s->pixels) + y * s->pitch + 4 * x;
        // Only the outermost rows and columns of the box count, and only opaque pixels. The
        // darkest channel measures closeness to white: yellow 255, 255, 0 scores 0, while a grey
        // of 200 scores 200.
        if ((y == y0 || y == y1 || x == x0 || x == x1) && px[3] == 255)
          out.brightestEdge = std::max(out.brightestEdge, static_cast<int>(std::min({px[0], px[1], px[2]})));
      }
  }
  SDL_FreeSurface(s);
  return out;
}

TEST_F(ImageTest, FlagsKeepTheirOwnProportionsCentredInTheSlotAndShowOnWhite) {
  std::set<std::string> flags;
  for (const auto& level : levels())
    for (const auto& f : level["flags"]) flags.insert(f.get<std::string>());
  for (const auto& f : flags) {
    const auto [r, translucent, brightestEdge] = opaqueBox(kContent / f);
    SCOPED_TRACE(f);
    // Fills the slot's width or its height, and sits in the middle of the other.
    EXPECT_TRUE(r.w == 240 || r.h == 180) << r.w << "x" << r.h;
    // Compares the flag's centre with the slot's, 120 by 90. A flag 126 high starting at row 27
    // has its centre at 90 exactly; one 125 high from the same row is off by 0.5, so odd sizes
    // need the tolerance.
    EXPECT_LE(std::abs(r.x + r.w / 2.0 - 120), 1.0);
    EXPECT_LE(std::abs(r.y + r.h / 2.0 - 90), 1.0);
    // The grey rim: a white field running to the edge would vanish on the white button.
    EXPECT_LE(brightestEdge, 225) << "the flag's edge is white";
    // A seam where two bands meet lets the card show through the flag.
    if (f == "flags/NPL.png") continue;  // a pennant, not a rectangle
    EXPECT_EQ(translucent, 0) << "pixels of the flag are see-through";
  }
  // Flags whose shape is far from 4:3, drawn at their own.
  const std::map<std::string, std::pair<int, int>> known = {
      {"CHE", {180, 180}}, {"QAT", {240, 94}}, {"USA", {240, 126}}, {"GBR", {240, 120}}, {"FRA", {240, 160}}};
  // The sizes follow from fitting each flag's ratio into 240 by 180: a 2:1 flag fills the width
  // and is 120 high, 3:2 gives 160, and a square one is limited by the height to 180.
  for (const auto& [key, size] : known) {
    const SDL_Rect r = opaqueBox(kContent / "flags" / (key + ".png")).box;
    EXPECT_EQ(r.w, size.first) << key;
    EXPECT_EQ(r.h, size.second) << key;
  }
  const SDL_Rect nepal = opaqueBox(kContent / "flags" / "NPL.png").box;
  EXPECT_EQ(nepal.h, 180);
  EXPECT_LT(nepal.w, 160) << "Nepal's flag is taller than it is wide";
}

TEST_F(ImageTest, SceneArtIsPresent) {
  const fs::path ui = kAssets / "ui";
  for (const char* icon : {"hint_delete", "hint_show", "heart", "star", "star_empty", "lock", "arrow_left",
                           "arrow_right", "music_on", "music_off", "sound_on", "sound_off", "back", "settings",
                           "plus", "close", "check", "video"}) {
    // The size check also catches a missing icon, which decodes as 0 by 0.
    expectImage(ui / (std::string(icon) + ".png"), 128, 128);
    EXPECT_TRUE(isWhiteOnly(ui / (std::string(icon) + ".png"))) << icon;
  }
  for (const char* art : {"GEO1", "GEO2", "GEO3"}) expectImage(ui / (std::string(art) + ".png"), 420, 420);
  for (const char* promo : {"promo_england", "promo_austria", "promo_france"})
    expectImage(ui / (std::string(promo) + ".png"), 300, 300);
  // These have no fixed size to hold to, so a width above zero only shows that the file exists and
  // decodes.
  for (const char* other : {"lumbrook", "egg", "terravox", "giftAD", "card", "level_card"})
    EXPECT_GT(decode(ui / (std::string(other) + ".png")).w, 0) << other;
}

TEST(Sounds, AreOggFiles) {
  for (const char* name : {"right.ogg", "wrong.ogg", "hint.ogg", "music.ogg"}) {
    std::ifstream in(kAssets / "sounds" / name, std::ios::binary);
    // Starts as four zero bytes, so a file that is missing or empty leaves a value that cannot
    // match. Ogg streams begin with the bytes OggS; the audio after them is not decoded here.
    std::string magic(4, '\0');
    in.read(magic.data(), 4);
    EXPECT_EQ(magic, "OggS") << name;
  }
}

}  // namespace
