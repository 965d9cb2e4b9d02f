/*
 * Turns keyed text settings into typed fields that the engine can read without a lookup. A record
 * starts from its member initialisers or from defaults(), then takes key and text pairs through
 * set(). Solver state is built from such a record, and after that its fields are fixed except for
 * the group named by at_use_keys(), which take_at_use() copies from another record and
 * refresh_at_use_from_store() reads from the live parameter store. A default therefore exists
 * twice, as the row's text and as the initialiser here, and the two must be changed together.
 */
#pragma once
// Parameters of the cdst solver: the registered table (ids 1001..1184) and the
// plain option record the engine reads, filled from the table's texts.
#include <cstdint>
#include <string>
#include <vector>

#include "framework/params/param_desc.h"

namespace cdst {

// The whole table, one row per id 1001..1184, ordered by id.
zk::store::param_table make_param_table();

// Settings the engine reads; every field carries the default of its row.
struct options {
    // The trailing number is the id of the table row and is what ties a field to it. Declaration
    // order does not follow the ids (1005 stands between 1001 and 1002), so nothing may derive an
    // id from a field's position.
    bool algorithm_enable = false;      // 1001
    bool quiet_mode = false;            // 1005
    bool solver_api_tracing = false;    // 1002
    bool log1 = true;                   // 1003
    bool log_sort = false;              // 1004
    bool profile_status = false;        // 1006
    bool check_constraint = true;       // 1017
    bool report_all = false;            // 1057
    bool report_solve = false;          // 1058
    bool report = false;                // 1059
    bool stats = false;                 // 1074
    std::int64_t profile_level = 0;     // 1139
    std::int64_t terminate_interval = 10;  // 1165
    bool bump_use = true;               // 1012
    bool bump_reason = true;            // 1013
    bool check_internal = false;        // 1014
    bool check_assign_all_cls = false;  // 1015
    bool check_assumptions = true;      // 1016
    bool check_failed = true;           // 1018
    bool check_frozen = false;          // 1019
    bool check_proof = false;           // 1020
    bool check_proof_lrat = true;       // 1021
    bool binary_mode = true;            // 1010
    bool arena_use = true;              // 1007
    bool arena_compact = true;          // 1008
    bool arena_sort = true;             // 1009
    bool lrat_use = false;              // 1044
    bool lrat_external_use = false;     // 1045
    bool lrat_frat = false;             // 1046
    bool lrat_veri_pb = false;          // 1047
    // The one text field of the record. Emptiness carries the meaning "off", so no separate flag
    // has to be kept in step with the path.
    std::string proof_file;             // 1184, empty = no proof file
    bool check_witness = true;          // 1022
    bool chrono_use = true;             // 1023
    bool chrono_always = false;         // 1024
    bool chrono_reuse_trail = true;     // 1025
    bool condition_use = false;         // 1027
    bool eager_subsume = true;          // 1031
    bool elim_use = true;               // 1032
    bool flush_use = false;             // 1040
    bool inprocessing = true;           // 1041
    bool lucky = true;                  // 1048
    bool minimize = true;               // 1049
    bool otfs_use = true;               // 1050
    bool shrink_reap = true;            // 1066
    bool phase_use = true;              // 1051
    bool force_phase = false;           // 1052
    bool probe_use = true;              // 1053
    bool reducing = true;               // 1055
    bool rephasing = true;              // 1056
    bool restart = true;                // 1060
    bool restart_reuse_trail = true;    // 1061
    bool reverse = false;               // 1063
    bool prefatory_use = false;         // 1064
    bool score = true;                  // 1065
    bool shuffle = false;               // 1067
    bool shuffle_queue = true;          // 1068
    bool shuffle_random = false;        // 1069
    bool shuffle_scores = true;         // 1070
    bool univ_cnf_parser_use = true;    // 1071
    bool stabilize = true;              // 1072
    bool stabilize_only = false;        // 1073
    bool subsume = true;                // 1075
    bool vivify = true;                 // 1080
    bool walk_use = true;               // 1082
    bool walk_non_stable = true;        // 1083
    bool walk_redundant = false;        // 1084
    bool witness_output = false;        // 1085
    bool witness_in_file = false;       // 1086
    bool witness_binary_format = false; // 1087
    std::int64_t verbose_level = 0;          // 1088
    std::int64_t bump_reason_depth = 1;      // 1093
    std::int64_t chrono_level_limit = 100;   // 1094
    std::int64_t eager_subsume_limit = 20;   // 1109
    std::int64_t ema_jump = 100000;          // 1122
    std::int64_t ema_level = 100000;         // 1123
    std::int64_t ema_size = 100000;          // 1124
    std::int64_t ema_glue_slow = 100000;     // 1125
    std::int64_t ema_glue_fast = 33;         // 1126
    std::int64_t ema_trail_slow = 100000;    // 1127
    std::int64_t ema_trail_fast = 100;       // 1128
    std::int64_t flush_factor = 3;           // 1129
    std::int64_t flush_init = 100000;        // 1130
    std::int64_t minimize_depth = 1000;      // 1133
    std::int64_t arena_type = 3;             // 1089
    std::int64_t radix_sort_limit = 800;     // 1140
    std::int64_t reduce_interval = 300;      // 1141
    std::int64_t reduce_target = 75;         // 1142
    std::int64_t reduce_tier1_glue = 2;      // 1143
    std::int64_t reduce_tier2_glue = 6;      // 1144
    std::int64_t reluctant_period = 1024;    // 1145
    // Equals 1024 times the default period above (1024 * 1024 = 1048576), so both defaults are
    // powers of two.
    std::int64_t reluctant_max = 1048576;    // 1146
    std::int64_t rephase_interval = 1000;    // 1147
    std::int64_t restart_interval = 2;       // 1148
    std::int64_t restart_margin = 10;        // 1149
    std::int64_t restore_all = 0;            // 1150
    std::int64_t score_factor = 950;         // 1151
    std::int64_t seed = 0;                   // 1152
    std::int64_t shrink_count = 3;           // 1153
    std::int64_t stabilize_factor = 200;     // 1154
    std::int64_t stabilize_interval = 1000;  // 1155
    // Just below the signed 32-bit limit of 2147483647. Keep arithmetic on it in 64 bits: doubling
    // the default already gives 4000000000, which an int cannot hold.
    std::int64_t stabilize_max_int = 2000000000;  // 1156
    std::int64_t target_mode = 1;            // 1164
    // Lower and upper effort limits come as pairs. set() handles one key at a time against that
    // key's own row, so whoever changes one of a pair has to keep the minimum at or below the
    // maximum. The defaults here are 100000 and 10000000.
    std::int64_t walk_min_eff = 100000;      // 1180
    std::int64_t walk_max_eff = 10000000;    // 1181
    std::int64_t walk_rel_eff = 20;          // 1182
    // variable elimination and restoring
    bool elim_and_gates = true;              // 1033
    bool elim_equiv_gates = true;            // 1034
    bool elim_if_then_gates = true;          // 1035
    bool elim_xor_gates = true;              // 1036
    bool elim_backward = true;               // 1037
    bool elim_limited = true;                // 1038
    bool elim_substitut = true;              // 1039
    bool restore_flush = false;              // 1062
    bool block_use = false;                  // 1011
    bool cover_use = false;                  // 1028
    bool instantiate = false;                // 1042
    bool compact_use = true;                 // 1026
    std::int64_t compact_int = 2000;         // 1095
    // Per mille, so the default of 100 stands for 10 percent; writing 10 in the belief that it is
    // a percentage would give 1 percent.
    std::int64_t compact_limit = 100;        // 1096, per mille
    std::int64_t compact_min = 100;          // 1097
    std::int64_t condition_interval = 10000;    // 1098
    std::int64_t condition_min_eff = 1000000;   // 1099
    std::int64_t condition_max_eff = 10000000;  // 1100
    // Per mille again: 100 is one tenth of whatever amount it is applied to. For an amount of
    // 50000000 that is 5000000, which lies between the default minimum and maximum above.
    std::int64_t condition_rel_eff = 100;       // 1101, per mille
    std::int64_t condition_max_ratio = 100;     // 1102
    bool instantiate_once = true;            // 1043
    std::int64_t instant_clause_limit = 3;   // 1131
    std::int64_t instant_occur_limit = 1;    // 1132
    std::int64_t cover_min_eff = 1000000;          // 1103
    std::int64_t cover_max_eff = 100000000;        // 1104
    // At 4 per mille the share is 0.4 percent, so an amount of 1000000000 gives 4000000. Integer
    // arithmetic has to multiply before dividing by 1000, since 4 / 1000 is 0.
    std::int64_t cover_rel_eff = 4;                // 1105, per mille
    std::int64_t cover_min_clause_limit = 2;       // 1106
    std::int64_t cover_max_clause_limit = 100000;  // 1107
    std::int64_t block_min_clause_limit = 2;       // 1090
    std::int64_t block_max_clause_limit = 100000;  // 1091
    std::int64_t block_occur_limit = 100;          // 1092
    std::int64_t elim_min_eff = 10000000;    // 1110
    // Also close to the signed 32-bit limit, so sums that include it need the 64-bit type of the
    // field.
    std::int64_t elim_max_eff = 2000000000;  // 1111
    // 1000 per mille is a factor of exactly one, the whole of the amount it is applied to; larger
    // values ask for more than that amount.
    std::int64_t elim_rel_eff = 1000;        // 1112, per mille
    std::int64_t elim_bound_min = 0;         // 1113
    std::int64_t elim_bound_max = 16;        // 1114
    std::int64_t elim_clause_limit = 100;    // 1115
    std::int64_t elim_occur_limit = 100;     // 1116
    std::int64_t elim_xor_limit = 5;         // 1117
    std::int64_t elim_interval = 2000;       // 1118
    std::int64_t elim_rounds = 2;            // 1119
    std::int64_t elim_prod = 1;              // 1120
    std::int64_t elim_sum = 1;               // 1121
    // One day: 24 * 60 * 60 = 86400. It is the record's one floating-point field, so fractions of
    // a second can be expressed.
    double search_time_limit = 86400.0;      // 1183, seconds
    // root-level simplifiers
    bool decompose_use = true;               // 1029
    bool deduplicate_use = true;             // 1030
    bool probe_hbr = true;                   // 1054
    bool subsume_limited = true;             // 1076
    bool subsume_strengthen = true;          // 1077
    bool ternary_mode = true;                // 1078
    bool trans_reduct_mode = true;           // 1079
    bool vivify_instant = true;              // 1081
    std::int64_t decompose_rounds = 2;       // 1108
    std::int64_t probe_interval = 5000;      // 1134
    // The maximum comes before the minimum here, in declaration and in id (1135, then 1136), while
    // the other effort pairs put the minimum first. Go by name, since copying the pattern of
    // another group would swap the two.
    std::int64_t probe_max_eff = 100000000;  // 1135
    std::int64_t probe_min_eff = 1000000;    // 1136
    std::int64_t probe_rel_eff = 20;         // 1137
    std::int64_t probe_rounds = 1;           // 1138
    std::int64_t subsume_bin_limit = 10000;  // 1157
    std::int64_t subsume_clause_limit = 100; // 1158
    std::int64_t subsume_interval = 10000;   // 1159
    std::int64_t subsume_min_eff = 1000000;  // 1160
    std::int64_t subsume_max_eff = 100000000;  // 1161
    std::int64_t subsume_rel_eff = 1000;     // 1162
    std::int64_t subsume_occur_limit = 100;  // 1163
    std::int64_t ternary_max_add = 1000;     // 1166
    std::int64_t ternary_min_eff = 1000000;  // 1167
    std::int64_t ternary_max_eff = 100000000;  // 1168
    std::int64_t ternary_rel_eff = 10;       // 1169
    std::int64_t ternary_occur_limit = 100;  // 1170
    std::int64_t ternary_rounds = 2;         // 1171
    std::int64_t trans_reduct_min_eff = 1000000;    // 1172
    std::int64_t trans_reduct_max_eff = 100000000;  // 1173
    std::int64_t trans_reduct_rel_eff = 100; // 1174
    // The smallest default minimum among the effort pairs, with a maximum 1000 times as large
    // (20000 and 20000000).
    std::int64_t vivify_min_eff = 20000;     // 1175
    std::int64_t vivify_max_eff = 20000000;  // 1176
    std::int64_t vivify_rel_eff = 20;        // 1177
    std::int64_t vivify_once = 0;            // 1178
    std::int64_t vivify_redundant_eff = 75;  // 1179

    // Sets one field by key from its text, held within the row's range.
    // False for a key of no engine field, a key outside the table or a bad text.
    bool set(const std::string& key, const std::string& value);

    // Options holding each row's default text.
    static options defaults();

    // The options a solver reads at the moment of use (every other field is
    // fixed when the solver state is built), by key.
    static const std::vector<std::string>& at_use_keys();
    // Copies the read-at-use fields of src; the others stay.
    void take_at_use(const options& src);
    // Reads the read-at-use fields from the parameter store, for the rows it
    // holds; false when no manager is alive or it holds none of them.
    bool refresh_at_use_from_store();
};

}  // namespace cdst
