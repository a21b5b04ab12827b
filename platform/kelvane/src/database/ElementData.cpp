#include "kelvane/ElementData.h"

#include <utility>

#include <nlohmann/json.hpp>

namespace kelvane {

void ElementData::SetParameter(int64_t parameterId, const std::string& value) {
    if (auto* stored = std::get_if<StoredData>(&body_)) {
        // Data read from a file changes through its JSON form: it is rare, and keeps what the
        // database does not interpret.
        nlohmann::json j = nlohmann::json::parse(stored->json);
        j["parameters"][std::to_string(parameterId)] = value;
        stored->json = j.dump();
        return;
    }
    for (auto& [id, v] : parameters_)
        if (id == parameterId) {
            v = value;
            return;
        }
    parameters_.emplace_back(parameterId, value);
}

ElementData::ParameterState ElementData::SaveParameters() const {
    ParameterState state{parameters_, std::nullopt};
    if (const auto* stored = std::get_if<StoredData>(&body_)) state.stored = stored->json;
    return state;
}

void ElementData::RestoreParameters(ParameterState state) {
    parameters_ = std::move(state.parameters);
    if (auto* stored = std::get_if<StoredData>(&body_); stored && state.stored) stored->json = std::move(*state.stored);
}

}  // namespace kelvane
