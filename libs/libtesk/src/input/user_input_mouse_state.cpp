/*
 * Hands the pointer state type and its name to registerMetaTypeOnce.
 */
#include "input/user_input_mouse_state.h"

#include "qml/meta_type_registration.h"

void UserInputMouseState::registerType()
{
    registerMetaTypeOnce<UserInputMouseState>("UserInputMouseState");
}
