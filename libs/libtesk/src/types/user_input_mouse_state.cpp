/*
 * Converts pointer samples between the client's fractions of the region and the protobuf message's
 * whole thousandths.
 */
#include "types/user_input_mouse_state.h"

#include "marlix/marlixMain.pb.h"
#include "types/meta_types.h"

#include <cmath>

// Bits 1, 2 and 4 are tested separately, so buttons 5 sets left and other; relativex 250 becomes
// 0.25.
UserInputMouseState::UserInputMouseState(const marlix::MouseState& state)
    : left((state.buttons() & 1u) != 0)
    , right((state.buttons() & 2u) != 0)
    , other((state.buttons() & 4u) != 0)
    , x(state.relativex() / 1000.0)
    , y(state.relativey() / 1000.0)
{
}

void UserInputMouseState::toMouseState(marlix::MouseState& state) const
{
    state.set_buttons((left ? 1u : 0u) | (right ? 2u : 0u) | (other ? 4u : 0u));
    // Truncation drops what is finer than a thousandth: 0.2345 gives 234.5 and travels as 234.
    state.set_relativex(static_cast<std::int32_t>(std::trunc(x * 1000.0)));
    state.set_relativey(static_cast<std::int32_t>(std::trunc(y * 1000.0)));
}

void UserInputMouseState::registerType()
{
    registerMetaTypeOnce<UserInputMouseState>("UserInputMouseState");
}
