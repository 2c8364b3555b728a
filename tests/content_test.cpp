// Checks the generated content against the authored level list: the game
// trusts catalogue.json blindly at run time, so any slip must show up here.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <array>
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

const fs::path kAssets = GEOQUIZ_SOURCE_ASSETS;
const fs::path kContent = kAssets / "content";
const fs::path kLevelList = kAssets.parent_path() / "tools" / "content" / "levels.json";
const std::array<const char*, 3> kTables = {"EN.json", "RU.json", "PORT.json"};

json readJson(const fs::path& file) {
  std::ifstream in(file);
  EXPECT_TRUE(in.good()) << "cannot open " << file;
  return json::parse(in);
}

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

  static std::vector<json> levels() {
    std::vector<json> all;
    for (const auto& part : (*catalogue_)["parts"])
      for (const auto& level : part["levels"]) all.push_back(level);
    return all;
  }
  static std::string rightAnswer(const json& level) {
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
  EXPECT_EQ(right.size(), 144u);
}

TEST_F(ContentTest, LevelsMatchTheAuthoredListAndItsRegions) {
  std::map<std::string, std::string> regionOf;
  for (const auto& [region, members] : (*levelList_)["regions"].items())
    for (const auto& k : members) regionOf[k.get<std::string>()] = region;

  const auto& authoredParts = (*levelList_)["parts"];
  const auto& parts = (*catalogue_)["parts"];
  ASSERT_EQ(authoredParts.size(), parts.size());
  for (size_t p = 0; p < parts.size(); ++p) {
    const auto& authored = authoredParts[p]["levels"];
    ASSERT_EQ(authored.size(), parts[p]["levels"].size());
    for (size_t i = 0; i < authored.size(); ++i) {
      const auto& level = parts[p]["levels"][i];
      const std::string country = authored[i]["country"];
      const std::string region = authored[i]["region"];
      SCOPED_TRACE("part " + std::to_string(p + 1) + " level " + std::to_string(i + 1) + " " + country);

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
        EXPECT_EQ(regionOf[a.get<std::string>()], region) << a << " is not from " << region;
      }
      EXPECT_EQ(distinct.size(), 4u);

      // Flags go with the buttons: each answer shows its own country's flag.
      ASSERT_EQ(level["flags"].size(), 4u);
      for (size_t b = 0; b < 4; ++b)
        EXPECT_EQ(level["flags"][b], "flags/" + answers[b].get<std::string>() + ".png");
      EXPECT_EQ(level["flagOfTrueAnswer"], level["flags"][n - 1]);
      EXPECT_EQ(level["picture"], "pictures/" + country + ".png");
    }
  }
}

TEST_F(ContentTest, RightAnswerIsSpreadEvenlyOverTheButtons) {
  std::array<int, 5> count{};
  for (const auto& level : levels()) ++count.at(level["numberOfTrue"].get<int>());
  for (int b = 1; b <= 4; ++b) {
    EXPECT_GE(count[b], 32) << "button " << b;
    EXPECT_LE(count[b], 40) << "button " << b;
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
    for (const char* section : {"countries", "answers", "parts"}) ASSERT_TRUE(table.contains(section)) << section;
    const auto nonEmpty = [](const json& section, const std::string& key) {
      return section.contains(key) && section[key].is_string() && !section[key].get<std::string>().empty();
    };
    for (const auto& level : levels()) {
      for (const auto& a : level["answers"]) EXPECT_TRUE(nonEmpty(table["countries"], a)) << "country " << a;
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
      auto [it, fresh] = seen.emplace(text.get<std::string>(), key);
      EXPECT_TRUE(fresh) << name << ": " << key << " and " << it->second << " are both " << text;
    }
  }
}

struct ImageSize {
  int w = 0;
  int h = 0;
};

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
  SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(loaded);
  if (!s) return false;
  bool white = true;
  for (int y = 0; y < s->h && white; ++y) {
    const auto* row = static_cast<const Uint8*>(s->pixels) + y * s->pitch;
    for (int x = 0; x < s->w; ++x) {
      const Uint8* px = row + 4 * x;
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
  std::set<std::string> flags;
  for (const auto& level : levels()) {
    expectImage(kContent / level["picture"].get<std::string>(), 480, 480);
    for (const auto& f : level["flags"]) flags.insert(f.get<std::string>());
  }
  for (const auto& f : flags) expectImage(kContent / f, 240, 180);
}

TEST_F(ImageTest, SceneArtIsPresent) {
  const fs::path ui = kAssets / "ui";
  for (const char* icon : {"hint_delete", "hint_show", "heart", "star", "star_empty", "lock", "arrow_left",
                           "arrow_right", "music_on", "music_off", "sound_on", "sound_off", "back", "settings",
                           "plus", "close", "check", "video"}) {
    expectImage(ui / (std::string(icon) + ".png"), 128, 128);
    EXPECT_TRUE(isWhiteOnly(ui / (std::string(icon) + ".png"))) << icon;
  }
  for (const char* art : {"GEO1", "GEO2", "GEO3"}) expectImage(ui / (std::string(art) + ".png"), 420, 420);
  for (const char* promo : {"promo_england", "promo_austria", "promo_france"})
    expectImage(ui / (std::string(promo) + ".png"), 300, 300);
  for (const char* other : {"lumbrook", "egg", "terravox", "giftAD", "card", "level_card"})
    EXPECT_GT(decode(ui / (std::string(other) + ".png")).w, 0) << other;
}

TEST(Sounds, AreOggFiles) {
  for (const char* name : {"right.ogg", "wrong.ogg", "hint.ogg", "music.ogg"}) {
    std::ifstream in(kAssets / "sounds" / name, std::ios::binary);
    std::string magic(4, '\0');
    in.read(magic.data(), 4);
    EXPECT_EQ(magic, "OggS") << name;
  }
}

}  // namespace
