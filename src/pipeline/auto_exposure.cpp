/*
 * Drives exposure time and gain towards a target brightness, one frame at a time. PL_AutoExposure
 * measures the frame without a lock, runs one step of a search under mtxAe, and makes its
 * callbacks after the lock is released. The search state (aeStatus, four reference points, a
 * settle counter) stays in the PipelineHead, so an AeMachine lives for a single step. The search
 * first looks for a point on each side of the target, then interpolates between them.
 * RoundExpoTime puts limits and steps on whole flicker periods under AC light.
 */
#include "pipeline/auto_exposure.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "pipeline/pl_log.h"

namespace halvec {

namespace {

constexpr std::uint32_t kPeriod50Hz = 10000;        // us: lamps flicker at twice the mains frequency
constexpr std::uint64_t kThreePeriods60Hz = 25000;  // three 60 Hz light periods are exactly 25000 us
// Neighbouring flicker-free exposures at 60 Hz differ by 8333 or 8334 us.
constexpr std::int64_t kPeriodTolerance = 1;
// An AC-lit exposure further than this from a whole number of periods is put back on one.
constexpr std::int64_t kFlickerSlack = 9;
// Brightness steps AE treats as noise when deciding that the scene changed.
constexpr int kConditionSlackAc = 4;
constexpr int kConditionSlackDc = 2;
// A bracket whose ends differ by more than this factor is no bracket worth refining.
constexpr double kMaxBracketRatio = 5.0;
// The brightness moved by less than this share of its distance to the target: stuck.
constexpr double kStuckShare = 0.1;
// Limits of the one-point step factor.
constexpr double kMinStep = 0.1;
constexpr double kMaxStep = 10.0;

// Policy 0 moves only the exposure and 2 only the gain. Policy 1 raises the exposure before the
// gain, 3 the gain before the exposure.
bool usesExpo(int p) { return p != 2; }
bool usesGain(int p) { return p != 0; }

struct Limits {
    std::int64_t tlo, thi, glo, ghi;
};

// The exposure limits are rounded in the same way as the steps, so a step that lands on a limit
// compares equal to it.
Limits limitsOf(const PipelineHead* pl)
{
    return {RoundExpoTime(pl, pl->aeTimeMin), RoundExpoTime(pl, pl->aeTimeMax), pl->aeGainMin, pl->aeGainMax};
}

// Values outside 32 bits are held at the ends and do not wrap: -5 becomes 0. toGain does the same
// for 16 bits.
std::uint32_t toTime(std::int64_t v)
{
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(v, 0, 0xFFFFFFFFll));
}
std::uint16_t toGain(std::int64_t v) { return static_cast<std::uint16_t>(std::clamp<std::int64_t>(v, 0, 0xFFFF)); }
std::int64_t truncMul(std::int64_t v, double f)
{
    const double r = static_cast<double>(v) * f;
    // Bounded before the cast, because converting a double beyond the 64-bit range is undefined.
    return static_cast<std::int64_t>(std::clamp(r, -9.0e18, 9.0e18));
}

// Limits, target and policy are copied when the object is built, while T, G and the reference
// points are read and written in place, so the caller must hold mtxAe. An HZ50 of 0 or 1 means AC
// light at 60 or 50 Hz; any other value turns the flicker rules off.
class AeMachine {
public:
    AeMachine(PipelineHead* pl, int n)
        : pl_(pl),
          s_(pl->settings),
          n_(n),
          lim_(limitsOf(pl)),
          target_(pl->settings.AutoExposureTarget),
          thr_(pl->settings.AeThreshold),
          p_(pl->settings.AePolicy),
          ac_(pl->settings.HZ50 < 2),
          period_(RoundExpoTime(pl, 1))
    {
    }

    int update(const PlAeFrame& frame);

private:
    std::int64_t T() const { return s_.ExposureTime; }
    std::int64_t G() const { return s_.ExposureAGain; }
    void setT(std::int64_t v) { s_.ExposureTime = toTime(v); }
    void setG(std::int64_t v) { s_.ExposureAGain = toGain(v); }
    std::int64_t round(std::int64_t v) const { return RoundExpoTime(pl_, toTime(v)); }
    bool oneShot() const { return s_.AutoExposureEnable == 2; }
    // Slots 0 and 1 hold the darker and the brighter end of the main search, slots 2 and 3 those
    // of the gain search at a fixed exposure. In states 1 and 3 only the first slot of the pair
    // counts, and it may lie on either side of the target.
    int& B(int i) { return pl_->aeRefBri[i]; }
    int& E(int i) { return pl_->aeRefExpoTime[i]; }
    int& K(int i) { return pl_->aeRefGain[i]; }

    // Writes only the values the policy moves; the others keep what an earlier search left, so
    // they must not be compared under that policy. The time is capped to fit the signed slot.
    void record(int i, int policy)
    {
        B(i) = n_;
        if (usesExpo(policy))
            E(i) = static_cast<std::int32_t>(std::min<std::int64_t>(T(), 0x7FFFFFFF));
        if (usesGain(policy))
            K(i) = static_cast<std::int32_t>(G());
    }
    void recordAll(int i) { record(i, 1); }
    void copyPoint(int to, int from, int policy)
    {
        B(to) = B(from);
        if (usesExpo(policy))
            E(to) = E(from);
        if (usesGain(policy))
            K(to) = K(from);
    }
    bool onePeriodApart(std::int64_t span) const { return std::llabs(span - period_) <= kPeriodTolerance; }

    // Gain moved into the exposure: T x G / Glo at minimum gain.
    std::int64_t gainIntoExpo() const
    {
        if (lim_.glo == 0)
            return round(0);
        // Adding half the divisor rounds to the nearest. At 10000 us, gain 250 and minimum gain
        // 100 this gives 25000, which the 50 Hz rounding takes on to 30000 if the range allows it.
        const std::uint64_t q = (static_cast<std::uint64_t>(G()) * T() + lim_.glo / 2) / lim_.glo;
        return round(q > 0xFFFFFFFFull ? 0 : static_cast<std::int64_t>(q));
    }
    // Exposure moved into the gain: G x T / Tlo at minimum exposure, within the gain limits.
    std::int64_t expoIntoGain() const
    {
        // Callers check that tlo is above 0 before this division. At 400 us, minimum 100 us and
        // gain 100 the gain becomes 400, if the limits allow it.
        const double g = static_cast<double>(T()) / static_cast<double>(lim_.tlo) * static_cast<double>(G());
        return std::clamp<std::int64_t>(static_cast<std::int64_t>(std::min(g, 65535.0)), lim_.glo, lim_.ghi);
    }

    bool AeConditionChanged(int policy);
    bool AeRestart(int policy, std::int64_t& tn, std::int64_t& gn);
    void AeNextStep(int policy, std::int64_t& tn, std::int64_t& gn);
    // Gives up a one-shot: clears the search and returns -1, which stepLocked turns into
    // EV_AE_ONCE_UNSTABLE. The text must be a format that takes a string and two ints.
    int fail(const char* what)
    {
        if (pl_log::debug())
            log_print(what, "AutoExposure", n_, thr_);
        pl_->aeStatus = 0;
        pl_->aeState = 0;
        return -1;
    }

    PipelineHead* pl_;
    PlSettings& s_;
    int n_;
    Limits lim_;
    int target_, thr_, p_;
    bool ac_;
    std::int64_t period_;
};

// Decides whether the stored points still describe the scene; on true, update drops them and
// restarts. It reads the slots of the current state, so it must run before the new frame is
// recorded.
bool AeMachine::AeConditionChanged(int policy)
{
    const int a = ac_ ? kConditionSlackAc : kConditionSlackDc;
    const int st = pl_->aeStatus;
    auto ratioAbove = [](std::int64_t lo, std::int64_t hi) {
        // A ratio of exactly 5 still passes, and a low end of 0 gives false instead of a division
        // by zero.
        return lo > 0 && lo<hi&& static_cast<double>(hi) / static_cast<double>(lo)> kMaxBracketRatio;
    };
    auto stuck = [&]() {
        const int d = std::abs(n_ - pl_->aeLastBri);
        // At target 120, going from 99 to 100 is 1/20 = 0.05 and counts as stuck, while 97 to 100
        // is 3/20 = 0.15 and does not. The floor of 1 avoids dividing by zero when the frame is on
        // target.
        return static_cast<double>(d) / std::max(1, std::abs(n_ - target_)) < kStuckShare;
    };
    if (st == 1 || st == 3) {
        const int r = st == 1 ? 0 : 2;
        // Steps aim at the target, so a frame clearly further away than the reference means the
        // light changed. With target 120, reference 150 and slack 4, 155 restarts the search and
        // 154 does not.
        return B(r) > target_ ? n_ - B(r) > a : B(r) - n_ > a;
    }
    if (st == 2) {
        // Target and frame must both lie between the two ends, give or take the slack: for ends of
        // 100 and 140 and slack 4, the frame may be 96 to 144.
        if (target_ - B(1) > a || B(0) - target_ > a || B(0) - n_ > a || n_ - B(1) > a)
            return true;
        // The darker end must not have the larger setting. Where both values move, policy 1
        // compares the gains and looks at the exposures only if they are equal; policy 3 does the
        // reverse.
        bool inverted = false;
        switch (policy) {
        case 0:
            inverted = E(0) > E(1);
            break;
        case 2:
            inverted = K(0) > K(1);
            break;
        case 1:
            inverted = K(0) != K(1) ? K(0) > K(1) : E(0) > E(1);
            break;
        default:
            inverted = E(0) != E(1) ? E(0) > E(1) : K(0) > K(1);
            break;
        }
        if (inverted)
            return true;
        // While the brightness still changes, only its progress is judged; the width of the
        // bracket matters once it stands still.
        if (n_ != pl_->aeLastBri)
            return stuck();
        if (n_ > kAeOverExposed)
            return true;
        const bool expoAtMax = E(1) >= static_cast<std::int64_t>(pl_->aeTimeMax);
        const bool gainAtMax = K(1) >= lim_.ghi;
        // At a standstill, a bracket wider than 5 to 1 is dropped, and one whose upper end is at
        // the policy's limit is kept, since nothing above it can be tried. Any other is dropped
        // when its brightness gap exceeds the threshold.
        switch (policy) {
        case 0:
            if (ratioAbove(E(0), E(1)))
                return true;
            if (expoAtMax)
                return false;
            break;
        case 1:
            if (ratioAbove(E(0), E(1)))
                return true;
            if (expoAtMax) {
                if (ratioAbove(K(0), K(1)))
                    return true;
                if (gainAtMax)
                    return false;
            }
            break;
        case 2:
            if (ratioAbove(K(0), K(1)))
                return true;
            if (gainAtMax)
                return false;
            break;
        default:
            if (ratioAbove(K(0), K(1)))
                return true;
            if (gainAtMax) {
                if (ratioAbove(E(0), E(1)))
                    return true;
                if (expoAtMax)
                    return false;
            }
            break;
        }
        return B(1) - B(0) > thr_;
    }
    if (st == 4) {
        if (target_ - B(3) > a || B(2) - target_ > a || B(2) - n_ > a || n_ - B(3) > a)
            return true;
        if (n_ != pl_->aeLastBri)
            return stuck();
        if (n_ > kAeOverExposed)
            return true;
        // With the gains in order only their ratio counts. With equal or reversed gains the
        // brightness gap decides, unless the upper gain is already at its limit.
        if (K(2) < K(3))
            return ratioAbove(K(2), K(3));
        return K(3) < lim_.ghi && B(3) - B(2) > thr_;
    }
    return false;
}

// Computes the next time and gain without applying them. The formula depends on aeStatus and its
// slots, so both must be up to date before the call.
void AeMachine::AeNextStep(int policy, std::int64_t& tn, std::int64_t& gn)
{
    tn = T();
    gn = G();
    const int st = pl_->aeStatus;
    if (st == 2) {
        const std::int64_t e0 = E(0), e1 = E(1), k0 = K(0), k1 = K(1);
        const std::int64_t span = B(1) - B(0);
        // A saturated bright end, or ends without a brightness gap, give no usable slope. A fixed
        // share is taken instead: a quarter of the way up for the exposure (10000 to 30000 gives
        // 15000), the middle for the gain.
        const bool top = B(1) > kAeOverExposed || span <= 0;
        // Otherwise a straight line through both ends: 10000 us at 80 and 30000 us at 160 with
        // target 120 give 30000 - 40 * 20000 / 80 = 20000.
        const std::int64_t x = top ? e0 + (e1 - e0) / 4 : e1 + (target_ - B(1)) * (e1 - e0) / span;
        const std::int64_t y = top ? (k1 + k0) / 2 : k1 + (target_ - B(1)) * (k1 - k0) / span;
        switch (policy) {
        case 0:
            tn = x;
            break;
        case 1:
            // The darker end already has the longest exposure, so only the gain is left to raise.
            if (e0 == lim_.thi) {
                tn = e0;
                gn = y;
            } else {
                tn = round(x);
                gn = lim_.glo;
                // One rule only: a bracket one period wide is left from its darker end; otherwise
                // the step must leave the bracket's ends, or AE would sit on them.
                if (ac_) {
                    // Returning to e0 is what lets state 2 hand over to the gain search of state 3
                    // on the next settled frame.
                    if (e1 - e0 <= period_ + kPeriodTolerance)
                        tn = e0;
                    else if (tn == e0)
                        tn = e0 + period_;
                    else if (tn == e1)
                        tn = e1 - period_;
                }
            }
            break;
        case 2:
            gn = y;
            break;
        default:
            // The mirror of policy 1: the exposure stays at its minimum until the darker end has
            // the highest gain.
            if (k0 == lim_.ghi) {
                gn = lim_.ghi;
                tn = x;
            } else {
                gn = y;
                tn = lim_.tlo;
            }
            break;
        }
    } else if (st == 1) {
        // Brightness is taken as proportional to the setting. Target 120 and reference 40 give a
        // factor of 3, so 10000 us becomes 30000. A reference of 0 counts as 1, and the factor
        // then stops at 10.
        const double f = std::clamp(static_cast<double>(target_) / std::max(B(0), 1), kMinStep, kMaxStep);
        const std::int64_t e0 = E(0), k0 = K(0);
        if (f > 1) {
            switch (policy) {
            case 0:
                tn = truncMul(e0, f);
                break;
            case 1:
                if (e0 == lim_.thi) {
                    tn = e0;
                    gn = truncMul(k0, f);
                } else {
                    tn = round(truncMul(e0, f));
                    // A small factor can round back to the same period: at 50 Hz, 10000 * 1.2 =
                    // 12000 becomes 10000 again. One period is added so that the search keeps
                    // moving.
                    if (ac_ && tn == e0)
                        tn = e0 + period_;
                    gn = lim_.glo;
                }
                break;
            case 2:
                gn = truncMul(k0, f);
                break;
            default:
                if (k0 == lim_.ghi) {
                    tn = truncMul(e0, f);
                    gn = lim_.ghi;
                } else {
                    tn = lim_.tlo;
                    gn = truncMul(k0, f);
                }
                break;
            }
        } else {
            switch (policy) {
            case 0:
                tn = truncMul(e0, f);
                break;
            case 1:
                // Darkening undoes brightening in reverse order: the gain comes down first, and
                // the exposure is shortened only at minimum gain.
                if (k0 == lim_.glo) {
                    tn = round(truncMul(e0, f));
                    // One period less, again to keep moving. From a single period this gives 0,
                    // which the rounding at the end turns back into one period.
                    if (ac_ && tn == e0)
                        tn = e0 - period_;
                    gn = lim_.glo;
                } else {
                    tn = round(e0);
                    gn = truncMul(k0, f);
                }
                break;
            case 2:
                gn = truncMul(k0, f);
                break;
            default:
                // Policy 3 shortens the exposure to its minimum first and only then lowers the
                // gain.
                if (e0 == lim_.tlo) {
                    tn = e0;
                    gn = truncMul(k0, f);
                } else {
                    tn = truncMul(e0, f);
                    gn = k0;
                }
                break;
            }
        }
    } else if (st == 3) {
        tn = round(E(2));
        // The exposure stays put and only the gain is scaled: gain 100 at brightness 96 with
        // target 120 becomes 125.
        gn = truncMul(K(2), std::min(kMaxStep, static_cast<double>(target_) / std::max(B(2), 1)));
    } else if (st == 4) {
        tn = round(E(2));
        const std::int64_t span = B(3) - B(2);
        // The same line as in state 2, drawn through the gains: 100 at brightness 100 and 200 at
        // 140 with target 120 give 200 - 20 * 100 / 40 = 150.
        gn = (B(3) > kAeOverExposed || span <= 0) ? (K(3) + K(2)) / 2 : K(3) + (target_ - B(3)) * (K(3) - K(2)) / span;
    }
    if (usesExpo(policy))
        tn = round(tn);
}

// True when it changed T and G itself; otherwise tn and gn are the next step.
bool AeMachine::AeRestart(int policy, std::int64_t& tn, std::int64_t& gn)
{
    // A saturated frame tells nothing about how far off it is, so no point is recorded from it.
    if (n_ > kAeOverExposed) {
        if (usesExpo(policy))
            setT(lim_.tlo);
        if (usesGain(policy))
            setG(lim_.glo);
        pl_->aeStatus = 0;
        return true;
    }
    // Trading gain for exposure keeps the brightness about the same and lets policy 1 start again
    // from minimum gain.
    if (policy == 1 && G() != lim_.glo && T() < lim_.thi) {
        setT(gainIntoExpo());
        setG(lim_.glo);
        pl_->aeStatus = 0;  // a search from scratch: the old points no longer describe the scene
        return true;
    }
    if (policy == 3 && T() != lim_.tlo && G() < lim_.ghi && lim_.tlo > 0) {
        setG(expoIntoGain());
        setT(lim_.tlo);
        pl_->aeStatus = 0;
        return true;
    }
    // With nothing to trade, this frame becomes the only reference point and the first step is
    // computed from it.
    record(0, policy);
    pl_->aeStatus = 1;
    AeNextStep(policy, tn, gn);
    return false;
}

// Returns 1 when the brightness is stable, -1 when a one-shot gives up, and 0 otherwise. Each
// adjustment ends the call, so a later frame can show its effect before the next one is made.
int AeMachine::update(const PlAeFrame& frame)
{
    // 1. Does the frame show the exposure AE last asked for?
    bool settled = frame.expoTime == T() && frame.gain == G();
    if (!settled && pl_->modelFacts.settleFrames != 0) {
        // Without a matching frame, every settleFrames-th such call counts as settled: with 3, the
        // third and the sixth. With settleFrames at 0 only a matching frame counts.
        pl_->aeSettle += 1;
        settled = pl_->aeSettle % static_cast<std::int32_t>(pl_->modelFacts.settleFrames) == 0;
    }
    pl_->aeState = 0;

    // 3. Saturated frames.
    if (n_ > kAeOverExposed) {
        if (pl_log::debug())
            log_print("%s: over exposure, nBri = %d, aeStatus = %d, autoexpo = %d", "AutoExposure", n_, pl_->aeStatus,
                      s_.AutoExposureEnable);
        // At the bottom of what the policy moves there is nothing darker to try. (A policy that
        // leaves the exposure or the gain alone is not held to that one's minimum, or a gain-only
        // one-shot could never end.)
        if (oneShot() && settled && (!usesExpo(p_) || T() == lim_.tlo) && (!usesGain(p_) || G() == lim_.glo))
            return fail("%s: once ae exit without stable, over exposure: %d, threshold = %d");
        // Without a usable reference the settings drop straight to the minimum, not waiting for a
        // settled frame. In later states a saturated frame goes on, because the stored points can
        // still guide the search.
        if (pl_->aeStatus == 0 || (pl_->aeStatus == 1 && B(0) > kAeOverExposed)) {
            pl_->aeStatus = 0;
            if (usesExpo(p_))
                setT(lim_.tlo);
            if (p_ == 0)
                return 0;
            setG(lim_.glo);
            return 0;
        }
    }

    // 4. Limits.
    auto corrected = [this](auto apply) {
        // Corrections come before the settle test and drop the search, because the stored points
        // belong to other settings.
        apply();
        pl_->aeStatus = 0;
        return 0;
    };
    if (usesExpo(p_)) {
        // At 50 Hz, 20009 us is left alone and 20010 us is put back on 20000.
        if (ac_ && std::llabs(T() - round(T())) > kFlickerSlack)
            return corrected([this] { setT(round(T())); });
        if (T() < lim_.tlo)
            return corrected([this] { setT(lim_.tlo); });
        if (T() > lim_.thi)
            return corrected([this] { setT(lim_.thi); });
    }
    if (usesGain(p_)) {
        if (G() < lim_.glo)
            return corrected([this] { setG(lim_.glo); });
        if (G() > lim_.ghi)
            return corrected([this] { setG(lim_.ghi); });
    }

    // All that follows judges the brightness, which means something only if the frame was taken
    // with the current time and gain.
    if (!settled)
        return 0;

    // 6. Stable.
    if (n_ == 0)
        n_ = 1;
    // Strictly less: target 120 and threshold 5 accept 116 to 124. Dropping the search here makes
    // a later change of light start from a fresh point.
    if (std::abs(n_ - target_) < thr_) {
        pl_->aeStatus = 0;
        if (pl_log::debug()) {
            if (oneShot())
                log_print("%s: stable now, once finish: %d, threshold = %d", "AutoExposure", n_, thr_);
            else
                log_print("%s: stable now: %d, threshold = %d", "AutoExposure", n_, thr_);
        }
        pl_->aeState = 1;
        return 1;
    }

    if (pl_log::debug()) {
        log_print("%s: nBri = %d, aeStatus = %d, aeRefBri[0] = %d, aeRefBri[1] = %d, aeRefBri[2] = %d, "
                  "aeRefBri[3] = %d",
                  "AutoExposure", n_, pl_->aeStatus, B(0), B(1), B(2), B(3));
        log_print("%s: nBri = %d, aeStatus = %d, aeRefExpoTime[0] = %d, aeRefExpoTime[1] = %d, "
                  "aeRefExpoTime[2] = %d, aeRefExpoTime[3] = %d",
                  "AutoExposure", n_, pl_->aeStatus, E(0), E(1), E(2), E(3));
        log_print("%s: nBri = %d, aeStatus = %d, aeRefGain[0] = %d, aeRefGain[1] = %d, aeRefGain[2] = %d, "
                  "aeRefGain[3] = %d",
                  "AutoExposure", n_, pl_->aeStatus, K(0), K(1), K(2), K(3));
    }

    // 8. One-shot limit exits.
    if (oneShot()) {
        const bool dark = n_ < target_;
        const char* tooDark = "%s: once ae exit without stable, too dark: %d, threshold = %d";
        const char* tooBright = "%s: once ae exit without stable, too bright : %d, threshold = %d";
        // A one-shot ends when everything its policy moves is at the limit in the needed
        // direction: the time for policy 0, the gain for 2, and both together for the rest.
        if (p_ == 0) {
            if (dark && T() == lim_.thi)
                return fail(tooDark);
            if (!dark && T() == lim_.tlo)
                return fail(tooBright);
        } else if (p_ == 2) {
            if (!dark && G() == lim_.glo)
                return fail(tooBright);
            if (dark && G() == lim_.ghi)
                return fail(tooDark);
        } else {
            if (dark && T() == lim_.thi && G() == lim_.ghi)
                return fail(tooDark);
            if (!dark && T() == lim_.tlo && G() == lim_.glo)
                return fail(tooBright);
        }
    }

    // 9. The state machine.
    int m = p_;
    // These collect the next step and are applied only at the end, under the policy in m.
    std::int64_t tn = T(), gn = G();
    auto restarted = [&](int policy, const char* what) {
        if (pl_log::debug())
            log_print(what, "AutoExposure", n_);
        m = policy;
        // On true the settings have already been changed and the caller must return, or the apply
        // step would overwrite them with the old tn and gn.
        return AeRestart(policy, tn, gn);
    };
    switch (pl_->aeStatus) {
    case 0:
        // The same trades as in AeRestart. Returning here lets a later frame measure the new pair
        // before a point is recorded.
        if (p_ == 1 && G() != lim_.glo && T() < lim_.thi) {
            setT(gainIntoExpo());
            setG(lim_.glo);
            return 0;
        }
        if (p_ == 3 && T() != lim_.tlo && G() < lim_.ghi && lim_.tlo > 0) {
            setG(expoIntoGain());
            setT(lim_.tlo);
            return 0;
        }
        record(0, p_);
        pl_->aeStatus = 1;
        AeNextStep(p_, tn, gn);
        break;
    case 1:
        if (AeConditionChanged(p_)) {
            if (restarted(p_, "%s: condition changed from 1: %d"))
                return 0;
            break;
        }
        {
            // Two brightnesses on opposite sides of the target form a bracket only if the settings
            // differ too. If they do not, the light changed and not the exposure, and the frame
            // just replaces the reference.
            const bool down = n_ < target_ && target_ < B(0);
            const bool up = B(0) < target_ && target_ <= n_;
            bool differs;
            switch (p_) {
            case 0:
                differs = T() != E(0);
                break;
            case 2:
                differs = G() != K(0);
                break;
            default:
                differs = T() != E(0) || G() != K(0);
                break;
            }
            if (down && differs) {
                // The old bright point must be copied to slot 1 before slot 0 is overwritten. With
                // target 120, a reference of 180 at 30000 us and a frame of 90 at 20000 us, slot 0
                // becomes 90/20000 and slot 1 180/30000.
                copyPoint(1, 0, p_);
                pl_->aeStatus = 2;
                pl_->aeLastBri = n_;
                record(0, p_);
            } else if (up && differs) {
                record(1, p_);
                pl_->aeStatus = 2;
                pl_->aeLastBri = n_;
            } else {
                record(0, p_);
            }
        }
        AeNextStep(p_, tn, gn);
        break;
    case 2:
        if (AeConditionChanged(p_)) {
            if (restarted(p_, "%s: condition changed from 2: %d"))
                return 0;
            break;
        }
        // The frame replaces the end on its own side of the target, so the target stays inside the
        // bracket.
        record(n_ < target_ ? 0 : 1, p_);
        pl_->aeLastBri = n_;
        // The target lies between two neighbouring flicker-free exposures: the gain makes up the rest.
        if (ac_ && p_ == 1 && onePeriodApart(static_cast<std::int64_t>(E(1)) - E(0)) && T() == E(0)) {
            // Slot 2 starts at this exposure with minimum gain. The state must change before
            // AeNextStep runs, so that it works on the gain and not on the exposure.
            pl_->aeStatus = 3;
            K(2) = static_cast<std::int32_t>(lim_.glo);
            B(2) = n_;
            E(2) = E(0);
        }
        AeNextStep(p_, tn, gn);
        break;
    case 3:
        if (p_ != 1)
            return 0;
        if (AeConditionChanged(1)) {
            if (restarted(1, "%s: condition changed from 3: %d"))
                return 0;
            break;
        }
        // The rules of state 1 applied to the gain points: slot 2 takes the darker one, slot 3 the
        // brighter, and the old point is copied before slot 2 is overwritten.
        if (n_ < target_ && target_ < B(2)) {
            if (E(2) != T() || K(2) != G()) {
                copyPoint(3, 2, 1);
                pl_->aeStatus = 4;
                pl_->aeLastBri = n_;
            }
            recordAll(2);
        } else if (B(2) < target_ && target_ <= n_) {
            if (E(2) == T() && K(2) == G()) {
                recordAll(2);
            } else {
                recordAll(3);
                pl_->aeLastBri = n_;
                pl_->aeStatus = 4;
            }
        } else {
            recordAll(2);
        }
        m = 1;
        AeNextStep(1, tn, gn);
        break;
    case 4:
        if (p_ != 1)
            return 0;
        if (AeConditionChanged(1)) {
            if (restarted(1, "%s: condition changed from 4: %d"))
                return 0;
            break;
        }
        recordAll(n_ < target_ ? 2 : 3);
        pl_->aeLastBri = n_;
        m = 1;
        AeNextStep(1, tn, gn);
        break;
    default:
        pl_->aeStatus = 0;
        return 0;
    }

    // 10. A one-shot that cannot move any more has failed.
    if (oneShot()) {
        // Continuous AE can stand still and wait for the light to change, but a one-shot would
        // never end that way.
        const bool same = m == 0 ? tn == T() : (m == 2 ? gn == G() : (tn == T() && gn == G()));
        if (same)
            return fail("%s: once ae exit without stable, step is too big and cal result is the same as the "
                        "previous one: %d, threshold = %d");
    }

    // 11. Apply.
    if (usesExpo(m))
        setT(std::clamp(tn, lim_.tlo, std::max(lim_.tlo, lim_.thi)));
    // The inner max keeps the bounds in order, here and for the time above: std::clamp is
    // undefined when the low bound exceeds the high one, as rounded or mismatched limits could
    // make it.
    if (usesGain(m))
        setG(std::clamp(gn, lim_.glo, std::max(lim_.glo, lim_.ghi)));
    if (!ac_) {
        // Without flicker, the value that comes second in the policy is held at its minimum until
        // the first reaches its upper limit.
        if (m == 1 && T() < lim_.thi)
            setG(lim_.glo);
        if (m == 3 && G() < lim_.ghi)
            setT(pl_->aeTimeMin);
    }
    return 0;
}

// Can return a reversed rectangle: 700 to 800 on a width of 640 becomes 700 to 640, which
// emptyRect catches.
PlRect clampRect(PlRect rc, std::int32_t w, std::int32_t h)
{
    rc.left = std::max(rc.left, 0);
    rc.top = std::max(rc.top, 0);
    rc.right = std::min(rc.right, w);
    rc.bottom = std::min(rc.bottom, h);
    return rc;
}

// Must be tested before pixelsOf, which would turn a negative side into a huge count and whose
// result is later a divisor.
bool emptyRect(const PlRect& rc) { return rc.left >= rc.right || rc.top >= rc.bottom; }

std::uint64_t pixelsOf(const PlRect& rc)
{
    return static_cast<std::uint64_t>(rc.right - rc.left) * static_cast<std::uint64_t>(rc.bottom - rc.top);
}

// The camera's sums combined into luma, each first scaled to 8 bits when shift > 0.
std::int64_t lumaOfSums(const std::int64_t* sums, int shift, const char* tag)
{
    std::int64_t r = sums[0], g = sums[1], b = sums[2];
    if (pl_log::debug())
        log_print("%s: %lld, %lld, %lld", tag, static_cast<long long>(r), static_cast<long long>(g),
                  static_cast<long long>(b));
    if (shift > 0) {
        r /= std::int64_t{1} << shift;
        g /= std::int64_t{1} << shift;
        b /= std::int64_t{1} << shift;
    }
    // The weights add up to 1, so three equal sums give that same sum, and the result can be
    // divided by the pixel count like a plain one.
    return static_cast<std::int64_t>(0.587 * g + 0.299 * r + 0.114 * b);
}

// Row y of the rectangle is row h - 1 - y in memory: with 480 rows, row 0 is read from row 479. No
// index is checked, so the rectangle must be clamped first.
template <typename T>
std::uint64_t sumRect(const T* data, std::int32_t w, std::int32_t h, const PlRect& rc)
{
    std::uint64_t sum = 0;
    for (std::int32_t y = rc.top; y < rc.bottom; ++y) {
        const T* p = data + static_cast<std::size_t>(h - 1 - y) * w;
        std::uint64_t row = 0;
        for (std::int32_t x = rc.left; x < rc.right; ++x)
            row += p[x];
        sum += row;
    }
    return sum;
}

int capped(std::int64_t v) { return static_cast<int>(std::clamp<std::int64_t>(v, 0, 255)); }

// Brightness of a frame without taking any lock; -1 when AE cannot measure it.
int measure(PipelineHead* pl, const void* data, const PlRect* roi, const PlAeFrame& frame)
{
    if (pl->hasAePercent) {
        // The frame's own figure is used and the pixels are not read. The cap keeps the result
        // from turning negative, which callers would take for no measurement.
        const std::uint8_t pct = pl->settings.AePercent;
        return static_cast<int>(
            std::min<std::uint32_t>(pct != 0 && pct != 100 ? frame.cameraBri[1] : frame.cameraBri[0], 0x7FFFFFFF));
    }
    PlRect rc = pl->aeRectPx;
    std::int32_t w = pl->width, h = pl->height;
    if (roi) {
        // The AE rectangle must lie wholly inside the region and is then shifted to its origin:
        // left 300 in a region starting at 200 becomes 100.
        if (rc.left < roi->left || rc.right > roi->right || rc.top < roi->top || rc.bottom > roi->bottom) {
            if (pl_log::debug())
                log_print("%s: bad roi, ae = [%d, %d, %d, %d], roi = [%d, %d, %d, %d]", "AutoExposure", rc.left, rc.top,
                          rc.right, rc.bottom, roi->left, roi->top, roi->right, roi->bottom);
            return -1;
        }
        rc = {rc.left - roi->left, rc.top - roi->top, rc.right - roi->left, rc.bottom - roi->top};
        w = roi->right - roi->left;
        h = roi->bottom - roi->top;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    switch (pl->pixelFormat) {
    case PF_RAW8:
    case PF_RAW10:
    case PF_RAW12:
    case PF_RAW14:
    case PF_RAW16: {
        const std::size_t sampleBytes = pl->bitdepth == 8 ? 1 : 2;
        std::int64_t sums[3];
        const std::int64_t* camera = nullptr;
        if (pl->isIsp()) {
            // Three 64-bit sums follow directly after the pixels, at offset 614400 for 640 x 480
            // with two bytes each. memcpy also works when that address is not aligned for them.
            std::memcpy(sums, bytes + static_cast<std::size_t>(w) * h * sampleBytes, sizeof sums);
            camera = sums;
        }
        if (pl->bitdepth == 8)
            return GetAverageIntensityByte(pl, bytes, w, h, rc, camera);
        return GetAverageIntensityUshort(pl, static_cast<const std::uint16_t*>(data), w, h, rc, camera);
    }
    case PF_VUYY:
    case PF_UYVY:
        return GetAverageIntensityYuv(pl, bytes, pl->finalWidth, pl->finalHeight, rc, nullptr);
    case PF_FMT9:
    case PF_FMT10:
        return GetAverageIntensityPlanar(pl, bytes, pl->finalWidth, pl->finalHeight, rc);
    default:
        return -1;
    }
}

// AeUpdate and the one-shot ending, under mtxAe.
std::uint32_t stepLocked(PipelineHead* pl, int bri, const PlAeFrame& frame)
{
    const bool oneShot = pl->settings.AutoExposureEnable == 2;
    const int r = AeUpdate(pl, bri, frame);
    // Either result ends a one-shot and switches AE off, so later frames report nothing.
    // Continuous AE reports every stable frame again.
    if (oneShot) {
        if (r == 0)
            return 0;
        pl->settings.AutoExposureEnable = 0;
        return r == 1 ? EV_AE_STABLE : EV_AE_ONCE_UNSTABLE;
    }
    return r == 1 ? EV_AE_STABLE : 0;
}

}  // namespace

int GetAverageIntensityByte(const PipelineHead* pl, const std::uint8_t* data, std::int32_t w, std::int32_t h, PlRect rc,
                            const std::int64_t* sums)
{
    rc = clampRect(rc, w, h);
    if (emptyRect(rc))
        return -1;
    const std::uint64_t count = pixelsOf(rc);
    std::int64_t total;
    if (sums)
        total = lumaOfSums(sums, pl->modelDepth > 8 ? pl->modelDepth - 8 : 0, "GetAverageIntensityByte");
    else
        total = static_cast<std::int64_t>(sumRect(data, w, h, rc));
    // The count is cast to signed because an unsigned division would turn a negative total into a
    // huge value; this way capped brings it to 0.
    const int v = capped(total / static_cast<std::int64_t>(count));
    if (pl_log::trace())
        log_print("%s = %u", "GetAverageIntensityByte", static_cast<unsigned>(v));
    return v;
}

int GetAverageIntensityUshort(const PipelineHead* pl, const std::uint16_t* data, std::int32_t w, std::int32_t h,
                              PlRect rc, const std::int64_t* sums)
{
    const PlRect in = rc;
    rc = clampRect(rc, w, h);
    if (emptyRect(rc)) {
        if (pl_log::debug())
            log_print("%s: bad, w = %d, h = %d, rc = [%d, %d, %d, %d]", "GetAverageIntensityUshort", w, h, in.left,
                      in.top, in.right, in.bottom);
        return -1;
    }
    const std::uint64_t count = pixelsOf(rc);
    // The camera sums are not scaled here, because the average is brought down to 8 bits below: at
    // 12 bits, 2048 / 16 = 128.
    std::int64_t total = sums ? lumaOfSums(sums, 0, "GetAverageIntensityUshort")
                              : static_cast<std::int64_t>(sumRect(data, w, h, rc));
    std::int64_t avg = total / static_cast<std::int64_t>(count);
    if (pl->bitdepth > 8)
        avg /= std::int64_t{1} << (pl->bitdepth - 8);
    if (pl_log::trace())
        log_print("%s = %lld", "GetAverageIntensityUshort", static_cast<long long>(avg));
    return capped(avg);
}

int GetAverageIntensityYuv(const PipelineHead* pl, const std::uint8_t* data, std::int32_t w, std::int32_t h, PlRect rc,
                           const std::int64_t* sums)
{
    rc = clampRect(rc, w, h);
    if (emptyRect(rc))
        return -1;
    const std::uint64_t count = pixelsOf(rc);
    std::int64_t total = 0;
    if (sums) {
        total = lumaOfSums(sums, pl->modelDepth > 8 ? pl->modelDepth - 8 : 0, "GetAverageIntensityYuv");
    } else {
        const bool vuyy = pl->pixelFormat == PF_VUYY;
        for (std::int32_t y = rc.top; y < rc.bottom; ++y) {
            const std::uint8_t* row = data + static_cast<std::size_t>(h - 1 - y) * w * 2;
            for (std::int32_t x = rc.left; x < rc.right; ++x) {
                // Two pixels share four bytes. In VUYY their lumas are bytes 2 and 3, so pixel 4
                // is at 2 * 4 + 2 = 10; in UYVY they are bytes 1 and 3, so it is at 4 * 2 + 1 = 9.
                const std::uint8_t luma = vuyy ? row[(x / 2) * 4 + 2 + (x & 1)] : row[x * 2 + 1];
                total += pl->yuvLuma[luma];
            }
        }
    }
    const std::int64_t avg = total / static_cast<std::int64_t>(count);
    if (pl_log::trace())
        log_print("%s = %llu", "GetAverageIntensityYuv",
                  static_cast<unsigned long long>(std::max<std::int64_t>(avg, 0)));
    return capped(avg);
}

int GetAverageIntensityPlanar(const PipelineHead* pl, const std::uint8_t* data, std::int32_t w, std::int32_t h,
                              PlRect rc)
{
    rc = clampRect(rc, w, h);
    if (emptyRect(rc))
        return -1;
    const std::uint64_t sum = sumRect(data, w, h, rc);
    // The mean is scaled by 3/2: 100 becomes 150, and from 170 on the result is 255.
    return capped(static_cast<std::int64_t>(sum * 3 / 2 / pixelsOf(rc)));
}

// Rounds to the nearest whole number of light periods, halves going up, with one period as the
// least. At 50 Hz 24999 gives 20000 and 25000 gives 30000; without AC light the time comes back
// unchanged.
std::uint32_t RoundExpoTime(const PipelineHead* pl, std::uint32_t us)
{
    if (!pl)
        return us;
    const std::uint64_t maxTime = pl->exposureRange[1];
    // Model drivers round their exposures from other threads than the light-frequency setter.
    const std::uint8_t hz = std::atomic_ref<std::uint8_t>(const_cast<std::uint8_t&>(pl->settings.HZ50)).load();
    std::uint64_t n, r, rPrev;
    if (hz == 1) {
        n = us / kPeriod50Hz + (us % kPeriod50Hz >= kPeriod50Hz / 2 ? 1 : 0);
        if (n == 0)
            return kPeriod50Hz;
        r = n * kPeriod50Hz;
        rPrev = (n - 1) * kPeriod50Hz;
    } else if (hz == 0) {
        // Counting in thirds keeps the 60 Hz period exact: 20000 us is 60000 / 25000 = 2 periods
        // with less than half left over, so the result is 50000 / 3 = 16666.
        const std::uint64_t t3 = 3ull * us;
        n = t3 / kThreePeriods60Hz + (t3 % kThreePeriods60Hz >= kThreePeriods60Hz / 2 ? 1 : 0);
        if (n == 0)
            return static_cast<std::uint32_t>(kThreePeriods60Hz / 3);
        r = n * kThreePeriods60Hz / 3;
        rPrev = (n - 1) * kThreePeriods60Hz / 3;
    } else {
        return us;
    }
    // One period is taken off when rounding passes the maximum: with a maximum of 35000 at 50 Hz,
    // 35000 rounds to 40000 and comes back as 30000.
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(r > maxTime ? rPrev : r, 0xFFFFFFFFull));
}

int AeUpdate(PipelineHead* pl, int brightness, const PlAeFrame& frame)
{
    AeMachine m(pl, brightness);
    return m.update(frame);
}

// Steps the search and returns its event, but does not touch curTime and curGain or make
// callbacks, as PL_AutoExposure does.
std::uint32_t AutoExposure(PipelineHead* pl, const void* data, const PlRect* roi, const PlAeFrame& frame)
{
    const int bri = measure(pl, data, roi, frame);
    if (bri < 0)
        return 0;
    std::lock_guard<std::mutex> lock(*pl->mtxAe);
    if (pl->settings.AutoExposureEnable == 0)
        return 0;
    return stepLocked(pl, bri, frame);
}

std::uint32_t PL_AutoExposure(PipelineHead* pl, const void* data, const PlRect* roi, const PlAeFrame& frame)
{
    if (!pl)
        return 0;
    const int bri = measure(pl, data, roi, frame);
    std::uint32_t event = 0;
    bool push = false;
    std::uint16_t gain = 0;
    {
        std::lock_guard<std::mutex> lock(*pl->mtxAe);
        // A finished one-shot or a switched-off AE reports nothing more.
        if (pl->settings.AutoExposureEnable == 0)
            return 0;
        const std::int32_t oldStatus = pl->aeStatus;
        if (bri >= 0)
            event = stepLocked(pl, bri, frame);
        const PlSettings& s = pl->settings;
        // Compared with the values last pushed, not with those at the start of this step, so a
        // time or gain set elsewhere is pushed too, even when the frame could not be measured.
        if (s.ExposureTime == pl->curTime && s.ExposureAGain == pl->curGain) {
            if (pl_log::trace())
                log_print("%s: do nothing, new = %u, %hu, old = %u, %hu", "PL_AutoExposure", s.ExposureTime,
                          s.ExposureAGain, pl->curTime, pl->curGain);
            // A search that ended without new values needs no full wait: with settleFrames at 4
            // the counter becomes 3, and the next call counts as settled.
            if (oldStatus != 0 && pl->aeStatus == 0)
                pl->aeSettle = static_cast<std::int32_t>(pl->modelFacts.settleFrames) - 1;
        } else {
            if (pl_log::debug())
                log_print("%s: do call, new = %u, %hu, old = %u, %hu", "PL_AutoExposure", s.ExposureTime,
                          s.ExposureAGain, pl->curTime, pl->curGain);
            // Frames taken with the old values may still arrive, so the settle count starts again.
            pl->aeSettle = 0;
            pl->curTime = s.ExposureTime;
            pl->curGain = s.ExposureAGain;
            push = true;
            gain = s.ExposureAGain;
        }
    }
    // Called without the lock, so a callback can enter AE again without a deadlock on mtxAe; the
    // gain was copied under the lock for this. The new exposure is announced before the event.
    if (push && pl->callbacks.onExpoChanged)
        pl->callbacks.onExpoChanged(gain, pl->callbacks.ctx);
    if (event && pl->callbacks.onEvent)
        pl->callbacks.onEvent(event, pl->callbacks.ctx);
    return event;
}

}  // namespace halvec
