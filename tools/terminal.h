#pragma once
// Whether zuvctl's standard error is a terminal, where a progress line may be redrawn.
namespace zuv::tools {

bool StandardErrorIsTerminal();

}  // namespace zuv::tools
