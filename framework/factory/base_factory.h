#pragma once
// The object behind the Python class manager: an application that also
// creates and keeps the six solver algorithms and the witness interpreter,
// runs the enabled algorithms and picks the run's result.
#include <atomic>
#include <map>
#include <memory>
#include <string>

#include "framework/application/algorithm.h"
#include "framework/application/application.h"
#include "framework/logs/log.h"
#include "framework/logs/log_types.h"

namespace zk {

namespace wit {
class witness_interpreter;
}
namespace enc {
class formula_encoder;
}

using algorithm_map = std::map<algorithm_type, std::shared_ptr<algorithm_base>>;

// Log category tag of an algorithm type (" " for unknown types).
const char* algorithm_category_tag(algorithm_type type);

class base_factory : public application {
public:
    base_factory();
    // stop, then the interpreter and the algorithm map.
    ~base_factory() override;

    // Managers, framework table, the six algorithms, then the argument map.
    bool init(const argument_map& arguments);
    bool set_params(const argument_map& values);
    bool set_params_from_json(const std::string& json);
    bool save_config_file(const std::string& path, bool with_description);
    // Stops and drops every implementation and the interpreter, then the application.
    void stop() override;
    virtual bool create_algorithms();
    // The values of the encoder settings that an encoder copies when it is
    // created, in a fixed order; report_unapplied_encoder_settings warns about
    // each one that now differs while encoders are registered, since those
    // encoders keep the values they copied.
    std::vector<std::string> encoder_setting_values() const;
    void report_unapplied_encoder_settings(const std::vector<std::string>& before, const char* function) const;

    // Runs the enabled algorithms in type order under the control thread.
    // Result: the smallest non-zero status among the algorithms that ran in
    // this call (first in type order on a tie), 0 when none.
    int run();
    // application::start, then run; -5 when the start fails.
    int start_and_run();
    // Warns about inputs that the coming run will not use.
    void report_unused_run_inputs() const;
    // From any thread: the running algorithm is asked to stop and the
    // algorithms after it in this run are skipped. Cleared when a run starts.
    void request_stop();
    bool is_stop_requested() const { return stop_requested_.load(std::memory_order_acquire); }
    bool apply_witness_data(int result, algorithm_type type);
    std::shared_ptr<wit::witness_data> get_witness_data(algorithm_type type) const;

    std::shared_ptr<wit::witness_interpreter> get_witness_interpreter() const { return interpreter_; }
    void set_witness_interpreter(std::shared_ptr<wit::witness_interpreter> interpreter) {
        interpreter_ = std::move(interpreter);
    }
    const algorithm_map& get_algorithms() const { return algorithms_; }
    // A new, initialised encoder registered under name (replacing an earlier
    // one); empty (logged) when it could not be made or initialised.
    std::shared_ptr<enc::formula_encoder> create_formula_encoder(const std::string& name);
    // The encoder registered under exactly that name, or empty.
    std::shared_ptr<enc::formula_encoder> get_formula_encoder(const std::string& name) const;
    // The winner whose witness the last run applied (or offered) to the interpreter.
    algorithm_type get_witness_winner() const { return witness_winner_; }

    static void log(const std::string& text);
    static void logl(const std::string& text, logs::level_type level);
    static void log_py_encoder(const std::string& text, logs::level_type level);

    static constexpr const char* module_name = "zelkor_engine";

protected:
    algorithm_map algorithms_;                            // ascending type order; handles keep their key
    std::shared_ptr<wit::witness_interpreter> interpreter_;  // may be empty
    std::map<std::string, std::shared_ptr<enc::formula_encoder>> encoders_;  // by name
    algorithm_type witness_winner_ = algorithm_type::cdst;   // last run's witness source
    std::atomic<bool> stop_requested_{false};                // request_stop during the current run
};

// Creates a T (whose constructor makes its implementation and registers its
// parameter table) and stores it under type, replacing an earlier handle.
template <class T>
bool create_one_algorithm(algorithm_type type, algorithm_map& algorithms) {
    std::shared_ptr<T> created;
    try {
        created = std::make_shared<T>();
    } catch (const std::exception&) {
        created.reset();
    }
    if (created) {
        algorithms[type] = std::move(created);
        return true;
    }
    ZK_LOG(logs::level_type::error, logs::category_type::fctr, "zk::create_one_algorithm",
           "%s algorithm instance <%s> could not be instantiated.", algorithm_type_code(type),
           algorithm_category_tag(type));
    return false;
}

}  // namespace zk
