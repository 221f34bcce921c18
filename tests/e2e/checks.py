"""The checks of a test script that drives a real program: each prints one line, and the
failed ones are kept for the exit code."""
import time

failures = []


def check(condition, message):
    print(("ok    " if condition else "FAIL  ") + message, flush=True)
    if not condition:
        failures.append(message)
    return condition


def wait_until(predicate, timeout, step=0.05):
    """The predicate's first true value within the time, else its last value."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = predicate()
        if value:
            return value
        time.sleep(step)
    return predicate()
