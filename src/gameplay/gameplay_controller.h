// The level-play component: entering levels, the question, answers, hearts and stars, hints,
// the carousel and advertising. Its operations are split over several source files by concern.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ads/advertising.h"
#include "platform/engine/component.h"

namespace model {
class Bridge_Configuration;
struct Levels;
}

namespace gameplay {

using platform::SceneObject;

class Gameplay_Controller final : public platform::Component, public platform::ads::SecondaryListener {
public:
    static void operations(platform::OperationTable<Gameplay_Controller>& t);
    void describe(platform::FieldBinder& b) override;
    void on_start() override;
    void on_update() override;
    void dump(nlohmann::json& game) const override;

    // Level entry and question setup.
    void ClickFromLevel(int index);
    void ClickOnLevel(int index);
    void Load();
    void CentreDoIt();
    void QuestionGenerate();
    // Names level `index` (0..15) of the current part on the hidden objects below, so its flags
    // and answer names are made before it opens.
    void PrepareAhead(int index);
    void ShowTextAndFlag();
    void IfHaveWrongAnswer();
    // Answers and completion.
    void ClickOnAnswer(int index);
    void CompleteAnswer();
    void CheckCompleteParts();
    void newLevelPopup(SceneObject* panel);
    // Hearts and stars.
    void MinusHealth(int health);
    void PlusStar(int star);
    // Hints.
    void HintClick();
    void Hint1();
    void Hint2();
    void DeleteAnswerHint();
    void ShowAnswer();
    void RandomaizerForDeleteAnswerHint();
    // Uniform in [first, second), drawn again while it is in `exclude`.
    static int GetMyLittleRandom(platform::Device& device, int first, int second, const std::vector<int>& exclude);
    void DeleteAnswer();
    void HintsControll();
    void DOIT(int hints, int number);
    void PlusHintFromAD();
    bool delete_two_usable() const;
    bool show_answer_usable() const;
    // The developers' panel.
    void CloseCheats();
    void ShowAnswerCheat();
    void AllLevels();
    void PrimaryInterstitial();
    void PrimaryReward();
    void PrimaryBanner();
    void SecondaryInterstitial();
    void SecondaryReward();
    void SecondaryBanner();
    // The carousel.
    void Swipe(bool left);
    void StartingPosition(bool left);
    // Advertising.
    void Gift();
    void GiftAD();
    void OpenLevelForAD(const std::string& index);
    void ShowRewardAD(const std::string& rewardID);
    void ShowAD();
    void ShowBanner(bool trueBanner);
    void BannerAD();
    // The requests, once the privacy policy has been accepted (at start, or from ClosePolicy).
    void start_advertising();
    // Star totals at which opening a level shows an interstitial: 16k + 6 and 16k + 11 up to 139.
    static bool scheduled_total(int stars);
    // The primary units, for the retries: the rewarded video, `interstitial` and `banner`.
    static constexpr int kRewardedUnit = 0, kInterstitialUnit = 1, kBannerUnit = 2, kUnits = 3;
    // Seconds before a unit whose load fails is asked again.
    double retry_delay(int unit) const;
    void LoadRewardBasedAd();
    void RequestInterstitial();
    void RequestBanner();
    void HandleOnAdLoaded();
    void HandleOnAdFailedToLoad(const std::string& message);
    void HandleOnAdOpening();
    void HandlerOnAdStarted();
    void HandleOnAdClosed();
    void HandleOnAdRewarded(const std::string& type, double amount);
    void HandleOnAdLeavingApplication();
    void OnReady(const std::string& placement) override;
    void OnError(const std::string& message) override;
    void OnStart(const std::string& placement) override;
    void OnFinish(const std::string& placement, platform::ads::ShowResult result) override;

    // The current level: parts[partID].levels[lvlID].
    model::Levels& level() const;

    model::Bridge_Configuration* bridge = nullptr;
    int partID = 0;
    int lvlID = 0;
    std::vector<SceneObject*> answersButtons = std::vector<SceneObject*>(4);
    std::vector<SceneObject*> answersText = std::vector<SceneObject*>(4);
    std::vector<SceneObject*> answersFlags = std::vector<SceneObject*>(4);
    std::vector<SceneObject*> prewieCards = std::vector<SceneObject*>(16);
    SceneObject* afterAnswerFlag = nullptr;
    SceneObject* afterAnswerText = nullptr;
    int healthPoint = 0;
    int starPoint = 0;
    SceneObject* healthOnHeader = nullptr;
    SceneObject* starsOnHeader = nullptr;
    SceneObject* pictureLeftFar = nullptr;
    SceneObject* pictureLeft = nullptr;
    SceneObject* pictureCentre = nullptr;
    SceneObject* pictureRight = nullptr;
    SceneObject* pictureRightFar = nullptr;
    SceneObject* cardLeftFar = nullptr;
    SceneObject* cardLeft = nullptr;
    SceneObject* cardCentre = nullptr;
    SceneObject* cardRight = nullptr;
    SceneObject* cardRightFar = nullptr;
    SceneObject* hint1 = nullptr;
    SceneObject* hint2 = nullptr;
    SceneObject* strokeOfFlag = nullptr;
    int hintDelete2AnswerCount = 0;
    int hintShowAnswerCount = 0;
    SceneObject* hintDelete2AnswerText = nullptr;
    SceneObject* hintShowAnswerText = nullptr;
    bool visibleButtons = true;
    std::unique_ptr<platform::ads::Interstitial> interstitial;
    std::unique_ptr<platform::ads::Interstitial> banner;
    SceneObject* cheatButton = nullptr;
    SceneObject* terravox = nullptr;
    bool clickDownload = false;
    bool showAD = true;
    std::string right, wrong, hint;  // audio clips
    SceneObject* audiohint = nullptr;
    SceneObject* audio = nullptr;
    SceneObject* answerssounds = nullptr;
    SceneObject* giftAD = nullptr;
    SceneObject* plusik = nullptr;
    int numberOfHint = 0;
    float posX = 52;
    float posYLeft = -552;
    float posYRight = 479;
    float speeds = 0.27f;
    SceneObject* panelOfNewLevelUnlock = nullptr;
    SceneObject* panelOf16 = nullptr;
    SceneObject* allLevelsPopup = nullptr;
    std::vector<int> starsLevel;
    std::string reward;
    // Hidden images and labels holding the flags and names of the level likely opened next.
    std::vector<SceneObject*> nextFlags;
    std::vector<SceneObject*> nextNames;
    SceneObject* interstitiak = nullptr;
    SceneObject* rewardk = nullptr;
    SceneObject* bannerk = nullptr;
    SceneObject* interstitiau = nullptr;
    SceneObject* rewardu = nullptr;
    SceneObject* banneru = nullptr;

    int clickNoHintCount = 0;

private:
    // Plays a clip once on a source, when the sound setting is on.
    void play(SceneObject* source, const std::string& clip);
    void pulse_icon(SceneObject& icon);
    // The no-health prompt, in the form the stored key chooses.
    void no_health_prompt();
    // An answer given wrongly takes no more taps and carries its mark; a fresh board clears both.
    void mark_wrong(int slot, bool wrong) {
        answersButtons[slot]->button->interactive = !wrong;
        answersButtons[slot]->child("Wrong")->set_active(wrong);
    }

    float zebra = 515.5f;
    float speedOfPanel = 0.3f;
    platform::ads::RewardedVideo* rewardBasedVideo = nullptr;
    // Subscriptions to the advertising services; they end with this component.
    std::vector<platform::Connection> ad_connections_;
    platform::Connection interstitial_connections_[2], banner_connections_[2];
    struct Retry {
        double delay = 1;
        bool scheduled = false;            // a retry is on its way
        bool waiting_for_network = false;  // failed while offline: asked again when back online
    };
    Retry retries_[kUnits];
    bool advertising_started_ = false;
    void request(int unit);
    void load_succeeded(int unit);
    void load_failed(int unit);
    void watch_reachability();
    void pay_reward();
    void clear_first_exit();
    void close_prompt();
    void show_readiness();
    // The rating prompt, offered once: after a part's sixteenth level is solved, not in the
    // session that accepted the policy (the first), and only on the settled level screen.
    void offer_rating();
    bool rating_due_ = false;
    bool first_session_ = false;
};

// Colours of the hint icons and answer flags.
inline constexpr platform::Color kHintColour{0, 0.6039216f, 0.8980392f, 1};
inline constexpr platform::Color kHintDimmed{0, 0.6039216f, 0.8980392f, 0.3529412f};
inline constexpr platform::Color kFlagColour{1, 1, 1, 1};
inline constexpr platform::Color kFlagDimmed{1, 1, 1, 0.48039216f};
// Text colours of the readiness indicator.
inline constexpr platform::Color kReadyColour{0.5411765f, 1, 0.8156863f, 1};
inline constexpr platform::Color kNotReadyColour{1, 0.5411765f, 0.5411765f, 1};

// Colours the face ("Image") of a hint button.
void colour_hint(SceneObject* hint, platform::Color colour);

}  // namespace gameplay
