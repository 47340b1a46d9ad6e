/*
 * Builds the name tables of the render, capture and reduced capture sets at compile time from
 * short rules. A Family describes names that repeat over numbered bands, and a SingleName gives
 * one name outright. TextUnits and NameCount size the storage, Spell writes the texts into it, and
 * Link pairs each identifier with pointers to its wide and narrow text. The reduced table is
 * picked from the finished capture table, with one entry added. IdOrder then sorts indices by
 * identifier, and NamesOfSet and IdOrderOfSet hand out the tables and their orders by selector.
 */
#include "params/param_names.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>
#include <string_view>

namespace halvo::params {
namespace {

// ---- Rules -------------------------------------------------------------------------------------

struct Field {
  // Empty where the band number ends the name, as in kNumberOnly.
  std::string_view name;
  uint32_t offset;  // added to the band's first identifier
};

// Names "prefix" + band number + "separator" + field name, for every band and field; the
// identifier of a band field is base + stride * (band - firstBand) + the field's offset.
struct Family {
  std::string_view prefix;
  uint32_t firstBand;
  // Inclusive: bands 1 to 10 are ten bands.
  uint32_t lastBand;
  uint32_t digits;  // the band number is written with at least this many digits
  // Carries any text between the number and the field, not just an underscore: "_R_" turns band 3
  // and GAIN into RNDR_BAND3_R_GAIN.
  std::string_view separator;
  std::span<const Field> fields;
  uint32_t base;
  // May be larger than the number of fields, which leaves identifiers between the bands free for
  // another family. A smaller stride would make neighbouring bands share identifiers.
  uint32_t stride;
};

struct SingleName {
  uint32_t id;
  std::string_view name;
};

// The offsets take up half of the stride of 10. Band 3 of the family based at 340 has its GAIN at
// 340 + 10 * 2 + 2 = 362.
constexpr Field kBandFields[] = {
    {"TYPE", 0}, {"FREQ", 1}, {"GAIN", 2}, {"Q", 3}, {"ACTIVE", 4},
};

// Fifteen fields with offsets 0 to 14 fill the stride of 15 without a gap: COMP_RATIO of band 3 is
// 181 + 15 * 3 + 12 = 238. A sixteenth field would run into the next band unless the stride grew
// too.
constexpr Field kDynamicBandFields[] = {
    {"ONOFF", 0},     {"SOLO", 1},      {"FILT_TYPE", 2},   {"FREQUENCY", 3},  {"Q", 4},
    {"MAKEUP", 5},    {"REF_MODE", 6},  {"CHAN_MODE", 7},   {"COMP_ONOFF", 8}, {"COMP_KNEE", 9},
    {"COMP_ATK", 10}, {"COMP_REL", 11}, {"COMP_RATIO", 12}, {"COMP_THR", 13},  {"LIMITER_MODE", 14},
};

constexpr Field kEnableField[] = {{"ENABLE", 0}};
// With an empty separator as well, the name is just the prefix and the number: band 21 from base
// 1669 gives CPTR_AUTOEQ_REFEQ_BAND_21 at 1690.
constexpr Field kNumberOnly[] = {{"", 0}};

// Ten bands of an equaliser: the first and second equalisers interleave, bands of the first on the
// units 0 to 4 of each ten and bands of the second on 5 to 9 (likewise the right-channel and third
// equalisers).
constexpr Family EqualiserBands(std::string_view prefix, std::string_view separator,
                                uint32_t base) {
  // The base is the TYPE of band 1, so base 40 puts the ACTIVE of band 10 at 40 + 10 * 9 + 4 =
  // 134. Numbers get no leading zero, since one digit is the minimum.
  return {prefix, 1, 10, 1, separator, kBandFields, base, 10};
}

// Eight equalisers of 50 names, eight dynamic bands of 15 and seven sections of one make 527
// names. Their order here decides their place in the name table, but not the order of a walk,
// which goes by identifier.
constexpr Family kRenderFamilies[] = {
    EqualiserBands("RNDR_BAND", "_", 40),
    EqualiserBands("RNDR_PEQ2_BAND", "_", 45),
    EqualiserBands("RNDR_BAND", "_R_", 340),
    EqualiserBands("RNDR_PEQ3_BAND", "_", 345),
    EqualiserBands("RNDR_CENTER_BAND", "_", 440),
    EqualiserBands("RNDR_LFE_BAND", "_", 540),
    EqualiserBands("RNDR_REAR_BAND", "_", 640),
    EqualiserBands("RNDR_SIDES_BAND", "_", 740),
    {"RNDR_DVBAND", 0, 7, 1, "_", kDynamicBandFields, 181, 15},
    {"RNDR_PROCESS_TIME_SECTION_", 0, 6, 2, "_", kEnableField, 327, 1},
};

// Has a name of its own because the reduced set takes this family whole and tests identifiers
// against it.
constexpr Family kCaptureEqualiser = EqualiserBands("CPTR_EQ_BAND", "_", 1160);

// These make 50 + 50 + 22 + 21 = 143 names. The last two families touch, one ending at 1690 and
// the next starting at 1691, so another band in the first would collide with the second.
constexpr Family kCaptureFamilies[] = {
    kCaptureEqualiser,
    EqualiserBands("CPTR_EQ2_BAND", "_", 1165),
    {"CPTR_AUTOEQ_REFEQ_BAND_", 0, 21, 2, "", kNumberOnly, 1669, 1},
    {"CPTR_AUTOEQ_REFEQ_BAND_CUTOFF_", 0, 20, 2, "", kNumberOnly, 1691, 1},
};

// Render entries outside the families. No render identifier is 31, 38, 147, 148 or 149.
constexpr SingleName kRenderSingles[] = {
    {0, "RNDR_SYSTEM_TYPE"},
    {1, "RNDR_BYPASS_ALL"},
    {2, "RNDR_MUTE"},
    {3, "RNDR_BALANCE"},
    {4, "RNDR_ZEVO_BASS_EFFECT"},
    {5, "RNDR_ZEVO_BASS_FREQUENCY"},
    {6, "RNDR_ZEVO_BASS_ACTIVE"},
    {7, "RNDR_ZEVO_HF_EFFECT"},
    {8, "RNDR_ZEVO_HF_FREQUENCY"},
    {9, "RNDR_ZEVO_HF_ACTIVE"},
    {10, "RNDR_ZEVO_3D_EFFECT"},
    {11, "RNDR_ZEVO_3D_SPAN"},
    {12, "RNDR_ZEVO_3D_LOW_FREQUENCY"},
    {13, "RNDR_ZEVO_3D_ACTIVE"},
    {14, "RNDR_IVOLUME_GAIN"},
    {15, "RNDR_IVOLUME_DYNAMIC"},
    {16, "RNDR_IVOLUME_LOW_LEVEL_GAIN"},
    {17, "RNDR_IVOLUME_GATE"},
    {18, "RNDR_IVOLUME_A_LEVELER_ACTIVE"},
    {19, "RNDR_IVOLUME_HARDKNEE"},
    {20, "RNDR_IVOLUME_ACTIVE"},
    {21, "RNDR_IPEQ_ACTIVE"},
    {22, "RNDR_ATTACH_SYSTEM_VOLUME"},
    {23, "RNDR_IVOLUME_A_LEVELER_THRESHOLD"},
    {24, "RNDR_IVOLUME_B_LEVELER_ACTIVE"},
    {25, "RNDR_IVOLUME_B_LEVELER_THRESHOLD"},
    {26, "RNDR_IVOLUME_LEVELER_SELECT"},
    {27, "RNDR_IVOLUME_TRIM_OUTPUT"},
    {28, "RNDR_ZEVO_BASS_HIGH_PASS_ACTIVE"},
    {29, "RNDR_ZEVO_BASS_HIGH_PASS_FREQ"},
    {30, "RNDR_AEQ_ACTIVE"},
    {32, "RNDR_TRIM_INPUT"},
    {33, "RNDR_IVOLUME_RANGE_FACTOR"},
    {34, "RNDR_ZEVO_BASS_RANGE_FACTOR"},
    {35, "RNDR_ZEVO_HF_RANGE_FACTOR"},
    {36, "RNDR_ZEVO_3D_RANGE_FACTOR"},
    {37, "RNDR_ZEVO_BASS_ORIGINAL_BASS"},
    {39, "RNDR_IPEQ_2_ACTIVE"},
    {140, "RNDR_SPEAKER_PROTECTION_CHAIN"},
    {141, "RNDR_IPEQ_3_ACTIVE"},
    {142, "RNDR_IGNORE_SYSTEM_GAIN_FOR_EC"},
    {143, "RNDR_COMPATIBILITY_MODE_DSP"},
    {144, "RNDR_RIRIVIVIV_ACTIVATE"},
    {145, "RNDR_RIRIVIVIV_VOIP"},
    {146, "RNDR_RIRIVIVIV_UGC"},
    {150, "RNDR_CENTER_ACTIVE"},
    {151, "RNDR_CENTER_GAIN_CENTER"},
    {152, "RNDR_CENTER_GAIN_LEFTRIGHT"},
    {153, "RNDR_LEVELER_ACTIVE"},
    {154, "RNDR_LEVELER_TARGET"},
    {155, "RNDR_LEVELER_RANGE"},
    {156, "RNDR_LEVELER_CURVE"},
    {157, "RNDR_ZEVO_BASS_COMP_INT"},
    {158, "RNDR_ZEVO_BASS_CUTOFF_RATIO"},
    {159, "RNDR_ZEVO_BASS_INTENSITY_RATIO"},
    {160, "RNDR_ZEVO_BASS_OUTPUT_LP_RATIO_A"},
    {161, "RNDR_ZEVO_BASS_OUTPUT_LP_RATIO_B"},
    {162, "RNDR_ZEVO_BASS_INPUT_HP_RATIO"},
    {163, "RNDR_ZEVO_BASS_AMOUNT"},
    {164, "RNDR_VOLUME_COMPRESSOR_ACTIVE"},
    {165, "RNDR_VOLUME_COMPRESSOR_RATIO"},
    {166, "RNDR_VOLUME_COMPRESSOR_THRESHOLD"},
    {167, "RNDR_VOLUME_COMPRESSOR_ATTACK"},
    {168, "RNDR_VOLUME_COMPRESSOR_RELEASE"},
    {169, "RNDR_VOLUME_COMPRESSOR_MAKEUP"},
    {170, "RNDR_VOLUME_COMPRESSOR_KNEE"},
    {171, "RNDR_LEVELER_ATTACK"},
    {172, "RNDR_LEVELER_RELEASE"},
    {173, "RNDR_LEVELER_Q"},
    {174, "RNDR_DISCRETE_EQ_MODE"},
    {175, "RNDR_ECHO_CANCELLER_SUPPORT"},
    {176, "RNDR_IVOLUME_CEILING"},
    {177, "RNDR_SURROUND_UPMIX_ACTIVE"},
    {178, "RNDR_SURROUND_UPMIX_MODE"},
    {179, "RNDR_SURROUND_UPMIX_EFFECT"},
    {180, "RNDR_MULTIBAND_ACTIVE"},
    {301, "RNDR_EXCITER_ACTIVE"},
    {302, "RNDR_EXCITER_DRY_GAIN"},
    {303, "RNDR_EXCITER_WET_GAIN"},
    {304, "RNDR_EXCITER_PRESET"},
    {305, "RNDR_ZEVO_NR_ACTIVE"},
    {306, "RNDR_ZEVO_NR_MODE"},
    {307, "RNDR_ZEVO_BASS_SOLO"},
    {308, "RNDR_NOISE_RIDER_ACTIVE"},
    {310, "RNDR_LEVELER_MAKEUP"},
    {311, "RNDR_LEVELER_THRESHOLD"},
    {320, "RNDR_VIVIDAZUD_X_GAIN"},
    {321, "RNDR_SIZE_OF_JITTER_BUFFER"},
    {322, "RNDR_PROCESS_TIME_MEASURE_ACTIVE"},
    {323, "RNDR_PROCESS_TIME_MEASURE_THR"},
    {324, "RNDR_PROCESS_TIME_MEASURE_BYPASS_LENGTH"},
    {325, "RNDR_PROCESS_TIME_MEASURE_ACTION_TYPE"},
    {326, "RNDR_PROCESS_TIME_P2B_XFADE"},
    {334, "RNDR_VOLUME_SYSTEM_VOLUME_ENABLE"},
    {335, "RNDR_ENABLE_FADE_ON_SILENT"},
    {901, "RNDR_DV_LINK_MODE"},
    {902, "RNDR_LEVELER_MODE"},
    {903, "RNDR_LEVELER_WEIGHT_FRONT"},
    {904, "RNDR_LEVELER_WEIGHT_CENTER"},
    {905, "RNDR_LEVELER_WEIGHT_LFE"},
    {906, "RNDR_LEVELER_WEIGHT_REAR_SIDES"},
    {907, "RNDR_THRESHOLD_HIGH_FRONT"},
    {908, "RNDR_THRESHOLD_HIGH_CENTER"},
    {909, "RNDR_THRESHOLD_HIGH_LFE"},
    {910, "RNDR_THRESHOLD_HIGH_REAR_SIDES"},
    {911, "RNDR_THRESHOLD_LOW_FRONT"},
    {912, "RNDR_THRESHOLD_LOW_CENTER"},
    {913, "RNDR_THRESHOLD_LOW_LFE"},
    {914, "RNDR_THRESHOLD_LOW_REAR_SIDES"},
    {915, "RNDR_LOW_LEVEL_GAIN_FRONT"},
    {916, "RNDR_LOW_LEVEL_GAIN_CENTER"},
    {917, "RNDR_LOW_LEVEL_GAIN_LFE"},
    {918, "RNDR_LOW_LEVEL_GAIN_REAR_SIDES"},
    {919, "RNDR_DV_OUTPUT_GAIN_FRONT"},
    {920, "RNDR_DV_OUTPUT_GAIN_CENTER"},
    {921, "RNDR_DV_OUTPUT_GAIN_LFE"},
    {922, "RNDR_DV_OUTPUT_GAIN_REAR_SIDES"},
    {923, "RNDR_OUTPUT_VOLUME_FRONT"},
    {924, "RNDR_OUTPUT_VOLUME_CENTER"},
    {925, "RNDR_OUTPUT_VOLUME_LFE"},
    {926, "RNDR_OUTPUT_VOLUME_REAR"},
    {927, "RNDR_OUTPUT_VOLUME_SIDES"},
    {928, "RNDR_DELAY_REAR"},
    {929, "RNDR_DELAY_SIDES"},
    {930, "RNDR_ACTIVE_CENTER"},
    {931, "RNDR_MUTE_ACTIVE_CENTER"},
    {932, "RNDR_ZEVOEQ_ACTIVE_CENTER"},
    {933, "RNDR_ZEVOBASS_ACTIVE_CENTER"},
    {934, "RNDR_ZEVOBASS_CUTOFF_CENTER"},
    {935, "RNDR_ZEVOBASS_INTENSITY_CENTER"},
    {936, "RNDR_ZEVOTREBLE_ACTIVE_CENTER"},
    {937, "RNDR_ZEVOTREBLE_CUTOFF_CENTER"},
    {938, "RNDR_ZEVOTREBLE_INTENSITY_CENTER"},
    {939, "RNDR_ACTIVE_LFE"},
    {940, "RNDR_MUTE_ACTIVE_LFE"},
    {941, "RNDR_ZEVOEQ_ACTIVE_LFE"},
    {942, "RNDR_ZEVOBASS_ACTIVE_LFE"},
    {943, "RNDR_ZEVOBASS_CUTOFF_LFE"},
    {944, "RNDR_ZEVOBASS_INTENSITY_LFE"},
    {945, "RNDR_ACTIVE_REAR"},
    {946, "RNDR_MUTE_ACTIVE_REAR"},
    {947, "RNDR_ZEVOEQ_ACTIVE_REAR"},
    {948, "RNDR_ZEVOBASS_ACTIVE_REAR"},
    {949, "RNDR_ZEVOBASS_CUTOFF_REAR"},
    {950, "RNDR_ZEVOBASS_INTENSITY_REAR"},
    {951, "RNDR_ZEVOTREBLE_ACTIVE_REAR"},
    {952, "RNDR_ZEVOTREBLE_CUTOFF_REAR"},
    {953, "RNDR_ZEVOTREBLE_INTENSITY_REAR"},
    {954, "RNDR_ACTIVE_SIDES"},
    {955, "RNDR_MUTE_ACTIVE_SIDES"},
    {956, "RNDR_ZEVOEQ_ACTIVE_SIDES"},
    {957, "RNDR_ZEVOBASS_ACTIVE_SIDES"},
    {958, "RNDR_ZEVOBASS_CUTOFF_SIDES"},
    {959, "RNDR_ZEVOBASS_INTENSITY_SIDES"},
    {960, "RNDR_ZEVOTREBLE_ACTIVE_SIDES"},
    {961, "RNDR_ZEVOTREBLE_CUTOFF_SIDES"},
    {962, "RNDR_ZEVOTREBLE_INTENSITY_SIDES"},
    {965, "RNDR_NUMBER_CHANNELS_LFX"},
    {2001, "RNDR_LAB_TOGGLE_FIXED_FLOAT_OUTPUT"},
    {2002, "RNDR_LAB_DIFF_FIXED_FLOAT_OUTPUT"},
    {2003, "RNDR_NR_HP"},
    {2004, "RNDR_NR_MIN_FC"},
    {2005, "RNDR_NR_MAX_FC"},
    {2006, "RNDR_NR_LP"},
    {2007, "RNDR_NR_ADP_POS"},
    {2008, "RNDR_NR_MIN_THR_ABOVE_N"},
    {2009, "RNDR_NR_EXP_MIN_G"},
    {2010, "RNDR_NR_EXP_MAX_ATTN"},
    {2011, "RNDR_NR_ADAPT_THR_ATK_1K"},
    {2012, "RNDR_NR_ADAPT_THR_ATK_SCL"},
    {2013, "RNDR_NR_ADAPT_THR_ATK_MIN"},
    {2014, "RNDR_NR_ADAPT_THR_ATK_MAX"},
    {2015, "RNDR_NR_ADAPT_THR_RLS_1K"},
    {2016, "RNDR_NR_ADAPT_THR_RLS_SCL"},
    {2017, "RNDR_NR_ADAPT_THR_RLS_MIN"},
    {2018, "RNDR_NR_ADAPT_THR_RLS_MAX"},
    {2019, "RNDR_NR_EXP_ATK_1K"},
    {2020, "RNDR_NR_EXP_ATK_SCL"},
    {2021, "RNDR_NR_EXP_ATK_MIN"},
    {2022, "RNDR_NR_EXP_ATK_MAX"},
    {2023, "RNDR_NR_EXP_RLS_1K"},
    {2024, "RNDR_NR_EXP_RLS_SCL"},
    {2025, "RNDR_NR_EXP_RLS_MIN"},
    {2026, "RNDR_NR_EXP_RLS_MAX"},
};

// Capture entries outside the families. The capture set has no 1063 and no 1812.
constexpr SingleName kCaptureSingles[] = {
    {1000, "CPTR_MAIN_ACTIVE"},
    {1001, "CPTR_ZEVO_VOLUME_ACTIVE"},
    {1002, "CPTR_CNS_ACTIVE"},
    {1003, "CPTR_AEC_ACTIVE"},
    {1004, "CPTR_EQ_ACTIVE"},
    {1005, "CPTR_BEAMFORMING_ACTIVE"},
    {1006, "CPTR_DEESSER_ACTIVE"},
    {1007, "CPTR_SWAP_LEFT_RIGHT"},
    {1008, "CPTR_MIC_ALIGN"},
    {1009, "CPTR_DEBABBLE_ACTIVE"},
    {1010, "CPTR_ASR_MODE"},
    {1011, "CPTR_EQ_PRE_MB_ACTIVE"},
    {1012, "CPTR_ATTACH_SYSTEM_VOLUME"},
    {1013, "CPTR_AUTO_CONF_MODE"},
    {1014, "CPTR_INPUT_GAIN_LEFT"},
    {1015, "CPTR_INPUT_GAIN_RIGHT"},
    {1016, "CPTR_OUTPUT_GAIN_LEFT"},
    {1017, "CPTR_OUTPUT_GAIN_RIGHT"},
    {1018, "CPTR_INPUT_PHASE_REVERSE_LEFT"},
    {1019, "CPTR_INPUT_PHASE_REVERSE_RIGHT"},
    {1020, "CPTR_SOURCE_OF_RENDER_STREAM"},
    {1021, "CPTR_CNS_THRESHOLD"},
    {1022, "CPTR_CNS_RESIDUAL_EC_ACTIVE"},
    {1023, "CPTR_CNS_RESIDUAL_EC"},
    {1024, "CPTR_CNS_REDUCTION_MIN"},
    {1025, "CPTR_CNS_SMOOTHING"},
    {1026, "CPTR_CNS_FC_MIN"},
    {1027, "CPTR_CNS_FC_MAX"},
    {1028, "CPTR_CNS_RESIDUAL_ATT"},
    {1029, "CPTR_CNS_RESIDUAL_REL"},
    {1030, "CPTR_CNS_EXPNDR_MAX_ATTEN"},
    {1031, "CPTR_CNS_APPLY_GLOBAL_HP"},
    {1032, "CPTR_CNS_APPLY_GLOBAL_LP"},
    {1033, "CPTR_CNS_NUM_ACTIVE_BANDS"},
    {1034, "CPTR_CNS_ENVIRONMENT_ACTIVE"},
    {1035, "CPTR_CNS_OFFSET_HOLD_THR"},
    {1051, "CPTR_BEAMFORMING_FOCUS"},
    {1052, "CPTR_BEAMFORMING_DIRECTION"},
    {1053, "CPTR_BEAMFORMING_OOBSILENCE"},
    {1054, "CPTR_BEAMFORMING_OOBFOCUS"},
    {1055, "CPTR_BEAMFORMING_OOBLIMITDB"},
    {1056, "CPTR_BEAMFORMING_OOBTHRESHOLD"},
    {1057, "CPTR_BEAMFORMING_DIFFGAINDB"},
    {1058, "CPTR_BEAMFORMING_NC"},
    {1059, "CPTR_BEAMFORMING_NCSTRENGTHDB"},
    {1060, "CPTR_BEAMFORMING_DMIC"},
    {1061, "CPTR_BEAMFORMING_SWAPMIC"},
    {1062, "CPTR_BEAMFORMING_LOWTHROUGH"},
    {1064, "CPTR_BEAMFORMING_MIC_TYPE"},
    {1065, "CPTR_BEAMFORMING_LOWCUT"},
    {1066, "CPTR_BEAMFORMING_OOBSDIRECT"},
    {1067, "CPTR_BEAMFORMING_RATIO_LAW"},
    {1068, "CPTR_AUTO_BEAM_STEERING_ON_OFF"},
    {1069, "CPTR_DEVEVODE_AUTO_STEERING"},
    {1070, "CPTR_DEVEVODE_AUTO_FOCUS"},
    {1071, "CPTR_DEVEVODE_TRACKING_DEG_PER_SEC"},
    {1072, "CPTR_DEVEVODE_ZOOMING_DEG_PER_SEC"},
    {1081, "CPTR_COMPRESSOR_ACTIVE"},
    {1082, "CPTR_COMPRESSOR_MU_GAIN"},
    {1083, "CPTR_COMPRESSOR_THRESH"},
    {1084, "CPTR_COMPRESSOR_RATIO"},
    {1085, "CPTR_COMPRESSOR_ATTACK"},
    {1086, "CPTR_COMPRESSOR_RELEASE"},
    {1087, "CPTR_COMPRESSOR_HARD_KNEE"},
    {1088, "CPTR_NOISE_RIDER_THRE_MIN"},
    {1089, "CPTR_NOISE_RIDER_THRE_MAX"},
    {1091, "CPTR_NOISE_RIDER_GAIN_REL"},
    {1092, "CPTR_NOISE_RIDER_GAIN_ATTAK"},
    {1093, "CPTR_NOISE_RIDER_NOISE_REL"},
    {1094, "CPTR_NOISE_RIDER_NOISE_ATTCK"},
    {1095, "CPTR_NOISE_RIDER_ACTIVE"},
    {1096, "CPTR_NOISE_RIDER_VAD_HOLDTIME"},
    {1097, "CPTR_NOISE_RIDER_MAX_GAIN"},
    {1098, "CPTR_IGNORE_RENDER_SYSTEM_GAIN"},
    {1099, "CPTR_CAPTURE_DELAY_MSEC"},
    {1100, "CPTR_AUDIO_BUFFER_JITTER_SIZE"},
    {1101, "CPTR_EC_HALF_DUPLEX"},
    {1102, "CPTR_EC_WARM_UP_RESOLUTION"},
    {1103, "CPTR_END_THRESH"},
    {1105, "CPTR_HD_FAREND_TH"},
    {1106, "CPTR_EC_5"},
    {1107, "CPTR_EC_NON_LINEAR_MAX_ATTN"},
    {1108, "CPTR_NOISE_THRESH"},
    {1109, "CPTR_EC_START_UP_FREEZE_DURATION"},
    {1110, "CPTR_EC_NON_LINEAR"},
    {1112, "CPTR_EC_MU_SCALING_OLD"},
    {1113, "CPTR_EC_WARM_UP_DURATION"},
    {1114, "CPTR_EC_MU_SCALING_STATIC"},
    {1115, "CPTR_EC_MU_SCALING_DYNAMIC"},
    {1116, "CPTR_VOLUME_GATE_ACTIVE"},
    {1117, "CPTR_VOLUME_GATE_ATK"},
    {1118, "CPTR_VOLUME_GATE_REL"},
    {1119, "CPTR_VOLUME_GATE_KNEE"},
    {1120, "CPTR_VOLUME_GATE_FLOOR"},
    {1121, "CPTR_VOLUME_GAIN"},
    {1122, "CPTR_VOLUME_NOISE_GATE"},
    {1123, "CPTR_VOLUME_HARD_KNEE"},
    {1124, "CPTR_VOLUME_INPUT"},
    {1125, "CPTR_VOLUME_OUTPUT"},
    {1126, "CPTR_KEYBOARD_ACTIVE"},
    {1127, "CPTR_KEYBOARD_DETECTION_THRESHOLD"},
    {1128, "CPTR_KEYBOARD_OS_EVENTS_ACTIVE"},
    {1129, "CPTR_KEYBOARD_OS_EVENT_LATENCY"},
    {1130, "CPTR_KEYBOARD_VOICE_THRESH"},
    {1131, "CPTR_KEYBOARD_LF_EXTENSION"},
    {1132, "CPTR_KEYBOARD_SCHAIN_FILTER"},
    {1133, "CPTR_KEYBOARD_AUTO_THRESH"},
    {1134, "CPTR_KBNR_GATEMODE"},
    {1135, "CPTR_KBNR_DELAY"},
    {1136, "CPTR_KBNR_VAD_HOLD"},
    {1137, "CPTR_KBNR_GATE_FLOOR"},
    {1138, "CPTR_KBNR_HIGH_LATENCY"},
    {1140, "CPTR_HDP_MICROPHONE_ATTENUATION"},
    {1141, "CPTR_HDP_SPEAKER_ATTENUATION"},
    {1142, "CPTR_HDP_MICROPHONE_THREASHOLD"},
    {1143, "CPTR_HDP_SPEAKER_THREASHOLD"},
    {1146, "CPTR_DEESSER_FREQ"},
    {1147, "CPTR_DEESSER_THRESH"},
    {1148, "CPTR_DEESSER_RATIO"},
    {1149, "CPTR_DEESSER_Q"},
    {1150, "CPTR_DEBABBLE_FAST_TRACKING"},
    {1151, "CPTR_DEBABBLE_NON_LINEAR"},
    {1152, "CPTR_DEBABBLE_MIC_CALIB"},
    {1153, "CPTR_DEBABBLE_ANGLE"},
    {1154, "CPTR_DEBABBLE_SAVE_STATE"},
    {1155, "CPTR_DEBABBLE_NON_LINEAR_SMOOTH"},
    {1156, "CPTR_DEBABBLE_AUTO_CONF_SENSITIVITY"},
    {1157, "CPX_DEBABBLE_OFS_ANGLE"},
    {1158, "CPTR_DEBABBLE_LOW_THRESH"},
    {1600, "CPX_CANCEL_START_UP_FREEZE_DURATION"},
    {1610, "CPX_CANCEL_ONOFF"},
    {1611, "CPX_CANCEL_NLP"},
    {1612, "CPX_CANCEL_WARMUP_DURATION"},
    {1613, "CPX_CANCEL_WARMUP_RESOLUTION"},
    {1614, "CPX_CANCEL_MAIN_RESOLUTION"},
    {1630, "CPTR_VAD_NOISETYPE"},
    {1631, "CPTR_VAD_MAINSPEECH"},
    {1632, "CPTR_VAD_RESET_LEARN_TIME"},
    {1633, "CPTR_VAD_ANGLE_ACTIVE"},
    {1634, "CPTR_ORIENTATION_INDEX"},
    {1635, "CPTR_WORLD_FACING_CAMERA_ACTIVE"},
    {1660, "CPTR_AUTOEQ_ACTIVE"},
    {1661, "CPTR_AUTOEQ_VAD_FLOOR"},
    {1662, "CPTR_AUTOEQ_VAD_THR"},
    {1663, "CPTR_AUTOEQ_EQ_TYPE"},
    {1664, "CPTR_AUTOEQ_NORM"},
    {1665, "CPTR_AUTOEQ_GAIN_INTER_TYPE"},
    {1666, "CPTR_AUTOEQ_MU"},
    {1667, "CPTR_AUTOEQ_ACTIVE_RANGE"},
    {1668, "CPTR_AUTOEQ_NUM_OF_BANDS"},
    {1712, "CPTR_AUTOEQ_CONVERGENCE_TIME"},
    {1713, "CPTR_AUTOEQ_DRY_WET"},
    {1714, "CPTR_AUTOEQ_GAIN_UP_LIMIT"},
    {1750, "CPX_Y8_ACTIVE"},
    {1751, "CPX_Y8_STEREO_MODE"},
    {1752, "CPX_Y8_S_DELAY"},
    {1753, "CPX_Y8_WIDTH"},
    {1754, "CPX_Y8_BALANCE"},
    {1770, "CPTR_MULTICHANNEL_INPUT_INDEX_LEFT"},
    {1771, "CPTR_MULTICHANNEL_INPUT_INDEX_RIGHT"},
    {1800, "CPTR_ZEVO_BASS_FREQUENCY"},
    {1801, "CPTR_ZEVO_BASS_EFFECT"},
    {1802, "CPTR_ZEVO_BASS_ACTIVE"},
    {1803, "CPTR_ZEVO_BASS_HIGH_PASS_ACTIVE"},
    {1804, "CPTR_ZEVO_BASS_HIGH_PASS_FREQ"},
    {1805, "CPTR_ZEVO_BASS_RANGE_FACTOR"},
    {1806, "CPTR_ZEVO_BASS_ORIGINAL_BASS"},
    {1807, "CPTR_ZEVO_BASS_COMP_INT"},
    {1808, "CPTR_ZEVO_BASS_CUTOFF_RATIO"},
    {1809, "CPTR_ZEVO_BASS_INTENSITY_RATIO"},
    {1810, "CPTR_ZEVO_BASS_OUTPUT_LP_RATIO_A"},
    {1811, "CPTR_ZEVO_BASS_OUTPUT_LP_RATIO_B"},
    {1813, "CPTR_ZEVO_BASS_AMOUNT"},
    {1814, "CPTR_ZEVO_BASS_SOLO"},
    {1818, "CPTR_ZEVO_BASS_INPUT_HP_RATIO"},
    {1830, "CPTR_AUDIO_CHAIN_TYPE"},
    {2001, "CPTR_TOGGLE_FIXED_FLOAT_OUTPUT"},
    {2002, "CPTR_DIFF_FIXED_FLOAT_OUTPUT"},
    {2100, "CPTR_DEESSER_SOLO"},
    {2150, "CPTR_GENERAL_SOFT_BYPASS"},
};

// The reduced capture set takes these capture entries, the capture equaliser's bands (not the
// second equaliser's) and one entry of its own, kReducedOwnSingles.
constexpr uint32_t kReducedFromCapture[] = {
    1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009, 1010, 1012, 1021, 1022, 1023, 1024,
    1025, 1026, 1027, 1028, 1029, 1030, 1031, 1032, 1033, 1034, 1035, 1051, 1052, 1053, 1054, 1055,
    1056, 1057, 1058, 1059, 1060, 1061, 1062, 1064, 1065, 1066, 1081, 1082, 1083, 1084, 1085, 1086,
    1087, 1101, 1102, 1103, 1105, 1106, 1107, 1108, 1110, 1112, 1121, 1122, 1123, 1124, 1125, 1126,
    1127, 1128, 1129, 1140, 1141, 1142, 1143, 1150, 1151, 1152, 1153, 1154,
};

// The one identifier whose name differs from the capture set's (which has no 1063).
constexpr SingleName kReducedOwnSingles[] = {
    {1063, "CPTR_BEAMFORMING_SELECT"},
};

// ---- Spelling the names at compile time
// ----------------------------------------------------------

struct NameSource {
  // Both spans only refer to their arrays. The sources below use arrays at namespace scope, which
  // outlive them.
  std::span<const Family> families;
  std::span<const SingleName> singles;
};

// The largest 32-bit value, 4294967295, has ten digits. A family's minimum digit count must not
// exceed this either, since PutNumber's buffer has this size.
constexpr uint32_t kMaxBandDigits = 10;

// Must agree with what PutNumber writes, as the text storage is sized by it. With a minimum of 2,
// both 7 and 21 take two digits; with a minimum of 1, band 10 still takes two.
constexpr uint32_t DigitCount(uint32_t value, uint32_t minimum) {
  uint32_t digits = 1;
  for (; value >= 10; value /= 10) ++digits;
  return digits > minimum ? digits : minimum;
}

constexpr size_t FamilySize(const Family& family) {
  // The 1 is there because both ends count: bands 0 to 7 with 15 fields give 8 * 15 = 120.
  return (family.lastBand - family.firstBand + 1) * family.fields.size();
}

// Gives the first template argument of Spell, so it has to count one name for each Begin and End
// pair made there.
constexpr size_t NameCount(const NameSource& source) {
  size_t count = source.singles.size();
  for (const Family& family : source.families) count += FamilySize(family);
  return count;
}

// Units of all names with their terminating NULs.
constexpr size_t TextUnits(const NameSource& source) {
  size_t units = 0;
  for (const SingleName& single : source.singles) units += single.name.size() + 1;
  for (const Family& family : source.families) {
    for (uint32_t band = family.firstBand; band <= family.lastBand; ++band) {
      for (const Field& field : family.fields) {
        // Has to add up the same parts that Spell writes. RNDR_BAND1_TYPE takes 9 for the prefix,
        // 1 for the digit, 1 for the separator, 4 for the field and 1 for the NUL, 16 in all. Too
        // small a sum makes a write past the arrays, which constant evaluation rejects; too large
        // a sum only leaves zeros at the end.
        units += family.prefix.size() + DigitCount(band, family.digits) + family.separator.size() +
                 field.name.size() + 1;
      }
    }
  }
  return units;
}

// All names of a table lie end to end in two flat arrays. Each character takes one unit in both,
// so a single start index serves the wide and the narrow text. The starts are indices and not
// pointers, which lets the value be returned and copied before Link makes addresses from them.
template <size_t kNames, size_t kUnits>
struct NameText {
  std::array<uint32_t, kNames> ids{};
  std::array<size_t, kNames> starts{};  // of each name in wide and narrow
  std::array<char16_t, kUnits> wide{};
  std::array<char, kUnits> narrow{};
};

// Appends names to a NameText through two cursors, one counting names and one counting units. Each
// name needs Begin, then its parts in order, then End. It writes through a reference, so the text
// must outlive the speller.
template <size_t kNames, size_t kUnits>
class NameSpeller {
 public:
  explicit constexpr NameSpeller(NameText<kNames, kUnits>& text) : m_Text(text) {}

  constexpr void Begin(uint32_t id) {
    // Begin does not move the name cursor; End does. A second Begin without an End between them
    // would overwrite this identifier and start.
    m_Text.ids[m_nName] = id;
    m_Text.starts[m_nName] = m_nUnit;
  }
  constexpr void Put(std::string_view part) {
    for (char c : part) {
      m_Text.narrow[m_nUnit] = c;
      // Widening by a cast is a correct conversion to UTF-16 because the names hold only ASCII
      // characters.
      m_Text.wide[m_nUnit] = static_cast<char16_t>(c);
      ++m_nUnit;
    }
  }
  constexpr void PutNumber(uint32_t value, uint32_t minimumDigits) {
    char digits[kMaxBandDigits] = {};
    const uint32_t count = DigitCount(value, minimumDigits);
    // Filled from the last digit backwards, so leading zeros come by themselves. For 7 with a
    // minimum of 2 the count is 2: the first pass stores '7' and leaves a value of 0, and the
    // second stores '0', giving "07".
    for (uint32_t i = count; i > 0; --i, value /= 10)
      digits[i - 1] = static_cast<char>('0' + value % 10);
    Put(std::string_view(digits, count));
  }
  constexpr void End() {
    // Both texts need their NUL, since ParamName passes them on as bare pointers without a length.
    // The unit cursor then steps over it to where the next name starts.
    m_Text.narrow[m_nUnit] = '\0';
    m_Text.wide[m_nUnit] = u'\0';
    ++m_nUnit;
    ++m_nName;
  }

 private:
  NameText<kNames, kUnits>& m_Text;
  size_t m_nName = 0;
  size_t m_nUnit = 0;
};

// The template arguments must come from NameCount and TextUnits of the same source, as the arrays
// are sized by them. Families are written before single names, so the result is not in identifier
// order.
template <size_t kNames, size_t kUnits>
constexpr NameText<kNames, kUnits> Spell(const NameSource& source) {
  NameText<kNames, kUnits> text;
  NameSpeller speller(text);
  for (const Family& family : source.families) {
    for (uint32_t band = family.firstBand; band <= family.lastBand; ++band) {
      for (const Field& field : family.fields) {
        // Counting from firstBand makes the base belong to the first band whatever its number.
        // RNDR_PEQ2_BAND10_ACTIVE is 45 + 10 * (10 - 1) + 4 = 139, while band 0 of the dynamic
        // bands starts at 181 itself.
        speller.Begin(family.base + family.stride * (band - family.firstBand) + field.offset);
        speller.Put(family.prefix);
        speller.PutNumber(band, family.digits);
        speller.Put(family.separator);
        speller.Put(field.name);
        speller.End();
      }
    }
  }
  for (const SingleName& single : source.singles) {
    speller.Begin(single.id);
    speller.Put(single.name);
    speller.End();
  }
  return text;
}

// The results point into the text given here, so it must be a constant at namespace scope. This is
// why spelling and linking are separate steps: pointers made inside Spell would refer to its local
// variable and dangle once it returned.
template <size_t kNames, size_t kUnits>
constexpr std::array<ParamName, kNames> Link(const NameText<kNames, kUnits>& text) {
  std::array<ParamName, kNames> names{};
  for (size_t i = 0; i < kNames; ++i) {
    names[i] = {text.ids[i], &text.wide[text.starts[i]], &text.narrow[text.starts[i]]};
  }
  return names;
}

// ---- The render and capture sets ---------------------------------------------------------------

constexpr NameSource kRenderSource{kRenderFamilies, kRenderSingles};
// The source appears twice, in the template arguments to size the arrays and as the argument to
// fill them.
constexpr auto kRenderText =
    Spell<NameCount(kRenderSource), TextUnits(kRenderSource)>(kRenderSource);
constexpr auto kRenderNames = Link(kRenderText);
// These counts stop the build when an entry is lost or added by accident: 184 single names and 527
// from the families make 711. A deliberate change has to adjust them, together with the tests that
// state the same totals.
static_assert(std::size(kRenderSingles) == 184);
static_assert(kRenderNames.size() == 711);

constexpr NameSource kCaptureSource{kCaptureFamilies, kCaptureSingles};
constexpr auto kCaptureText =
    Spell<NameCount(kCaptureSource), TextUnits(kCaptureSource)>(kCaptureSource);
constexpr auto kCaptureNames = Link(kCaptureText);
// 180 single names and 143 from the families make 323.
static_assert(std::size(kCaptureSingles) == 180);
static_assert(kCaptureNames.size() == 323);

// ---- The reduced capture set: capture names by identifier, plus its own entry
// ---------------------

constexpr bool InFamily(const Family& family, uint32_t id) {
  for (uint32_t band = family.firstBand; band <= family.lastBand; ++band) {
    for (const Field& field : family.fields) {
      // The same formula as in Spell, tried for each band and field. A plain range check would not
      // do, because the stride leaves gaps: 1165 lies between the bands at 1160 and 1170 but
      // belongs to the second equaliser.
      if (id == family.base + family.stride * (band - family.firstBand) + field.offset) return true;
    }
  }
  return false;
}

// Decides both the size and the contents of the reduced table, since CountReducedFromCapture and
// ReducedNames both ask it. A different test in one of them would leave empty entries or write
// past the array.
constexpr bool IsReducedFromCapture(uint32_t id) {
  if (InFamily(kCaptureEqualiser, id)) return true;
  for (uint32_t listed : kReducedFromCapture) {
    if (listed == id) return true;
  }
  return false;
}

// Counts matches in the capture table instead of adding up the list, so a listed identifier that
// the capture set lacks makes the count fall short and the assertion below fail.
constexpr size_t CountReducedFromCapture() {
  size_t count = 0;
  for (const ParamName& name : kCaptureNames) count += IsReducedFromCapture(name.id) ? 1 : 0;
  return count;
}

// No families, just the one name, which needs text storage of its own because the capture text
// does not contain it.
constexpr NameSource kReducedOwnSource{{}, kReducedOwnSingles};
constexpr auto kReducedOwnText =
    Spell<NameCount(kReducedOwnSource), TextUnits(kReducedOwnSource)>(kReducedOwnSource);

constexpr size_t kReducedCount = CountReducedFromCapture() + std::size(kReducedOwnSingles);
// Every listed identifier was found among the capture entries.
static_assert(CountReducedFromCapture() ==
              std::size(kReducedFromCapture) + FamilySize(kCaptureEqualiser));
// 76 listed entries, 50 equaliser entries and 1 of its own.
static_assert(kReducedCount == 127);

// Copies entries with their pointers, so a name shared with the capture set exists once in memory,
// in kCaptureText. Both loops advance the same index, which ends exactly at kReducedCount.
constexpr std::array<ParamName, kReducedCount> ReducedNames() {
  std::array<ParamName, kReducedCount> names{};
  size_t next = 0;
  for (const ParamName& name : kCaptureNames) {
    if (IsReducedFromCapture(name.id)) names[next++] = name;
  }
  // The own entry goes last, at index 126, although its identifier 1063 belongs between 1062 and
  // 1064. The order array below puts it in its place for a walk.
  for (const ParamName& own : Link(kReducedOwnText)) names[next++] = own;
  return names;
}

constexpr auto kReducedNames = ReducedNames();

// ---- The sets in ascending identifier order: indices into the tables, sorted at compile time
// ------

template <size_t kNames>
constexpr std::array<uint16_t, kNames> IdOrder(const std::array<ParamName, kNames>& names) {
  // The indices are stored in 16 bits; a larger table would have its indices cut off by the casts
  // below.
  static_assert(kNames <= UINT16_MAX);
  std::array<uint16_t, kNames> order{};
  for (size_t i = 0; i < kNames; ++i) order[i] = static_cast<uint16_t>(i);
  // Moves indices and leaves the names where they are. In the reduced set, index 126 for
  // identifier 1063 ends up at position 39, after the 39 lower identifiers. Equal identifiers
  // would come out in no defined order, so they must be unique within a set.
  std::sort(order.begin(), order.end(),
            [&](uint16_t a, uint16_t b) { return names[a].id < names[b].id; });
  return order;
}

// The first element is 527, the index of RNDR_SYSTEM_TYPE with identifier 0, as the 527 family
// names come before the single names in the table.
constexpr auto kRenderIdOrder = IdOrder(kRenderNames);
constexpr auto kCaptureIdOrder = IdOrder(kCaptureNames);
constexpr auto kReducedIdOrder = IdOrder(kReducedNames);

}  // namespace

// The spans refer to constants that last as long as the program, so neither they nor the text
// pointers in their entries expire. The entries come in table order; for ascending identifiers, go
// through IdOrderOfSet.
std::span<const ParamName> NamesOfSet(uint32_t set) {
  switch (set) {
    case kRenderSet:
      return kRenderNames;
    case kCaptureSet:
      return kCaptureNames;
    case kReducedCaptureSet:
      return kReducedNames;
    default:
      // An unknown selector gives an empty span here and in IdOrderOfSet alike, so a loop over the
      // order never indexes into an empty table.
      return {};
  }
}

// The values are positions in the span that NamesOfSet returns for the same selector, each
// occurring once. Used with another set's names they would pick wrong entries or run past the end:
// render indices go up to 710, while the capture table ends at 322.
std::span<const uint16_t> IdOrderOfSet(uint32_t set) {
  switch (set) {
    case kRenderSet:
      return kRenderIdOrder;
    case kCaptureSet:
      return kCaptureIdOrder;
    case kReducedCaptureSet:
      return kReducedIdOrder;
    default:
      return {};
  }
}

}  // namespace halvo::params
