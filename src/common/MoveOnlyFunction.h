#pragma once

#include <concepts>
#include <memory>
#include <stop_token>
#include <type_traits>
#include <utility>

namespace VelLox {

class MoveOnlyFunction;

// A callable taking a stop token or nothing, other than a MoveOnlyFunction itself.
template <typename F>
concept JobCallable = !std::same_as<std::remove_cvref_t<F>, MoveOnlyFunction> &&
                      (std::invocable<std::decay_t<F>&, std::stop_token> || std::invocable<std::decay_t<F>&>);

// Holds any callable, move-only ones included, that takes a stop token or nothing at all.
class MoveOnlyFunction
{
public:
    class Base
    {
    public:
        virtual ~Base() = default;
        virtual void operator()(std::stop_token token) = 0;
    };

    MoveOnlyFunction() = default;

    template <JobCallable F>
    MoveOnlyFunction(F&& function)
        : m_holder(std::make_unique<Holder<std::decay_t<F>>>(std::forward<F>(function)))
    {
    }

    MoveOnlyFunction(MoveOnlyFunction&&) noexcept = default;
    MoveOnlyFunction& operator=(MoveOnlyFunction&&) noexcept = default;
    MoveOnlyFunction(const MoveOnlyFunction&) = delete;
    MoveOnlyFunction& operator=(const MoveOnlyFunction&) = delete;

    // With a token that can never be stopped.
    void operator()() { (*this)(std::stop_token()); }
    void operator()(std::stop_token token)
    {
        if (m_holder)
            (*m_holder)(std::move(token));
    }

    explicit operator bool() const { return m_holder != nullptr; }

private:
    template <typename F> class Holder final : public Base
    {
    public:
        template <typename G> explicit Holder(G&& function) : m_function(std::forward<G>(function)) {}

        void operator()(std::stop_token token) override
        {
            if constexpr (std::invocable<F&, std::stop_token>)
                m_function(std::move(token));
            else
                m_function();
        }

    private:
        F m_function;
    };

    std::unique_ptr<Base> m_holder;
};

} // namespace VelLox
