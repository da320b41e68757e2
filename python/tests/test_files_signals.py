"""Saving a model leaves the interpreter's signal handling as it was: Ctrl-C is still a
KeyboardInterrupt, never the end of the process."""

import os
import signal
import subprocess
import sys
import textwrap


def test_sigint_after_save_raises_keyboard_interrupt(tmp_path):
    script = textwrap.dedent(
        """
        import os, signal, sys, time
        import piecewise

        model = piecewise.Model.fit([[0, 0], [4, 0], [0, 3]], [[1, 1], [5, 1], [1, 4]])
        model.save(sys.argv[1])
        assert signal.getsignal(signal.SIGINT) is signal.default_int_handler
        try:
            os.kill(os.getpid(), signal.SIGINT)
            time.sleep(30)
        except KeyboardInterrupt:
            print("KeyboardInterrupt")
            sys.exit(0)
        sys.exit(3)
        """
    )
    done = subprocess.run(
        [sys.executable, "-c", script, str(tmp_path / "m.pwm")],
        capture_output=True,
        text=True,
        timeout=60,
        env=dict(os.environ),
    )
    assert done.returncode == 0, (done.returncode, done.stderr)
    assert done.stdout == "KeyboardInterrupt\n"
    assert sorted(p.name for p in tmp_path.iterdir()) == ["m.pwm"]


def test_sigterm_after_save_ends_the_process_as_the_signal_does(tmp_path):
    script = textwrap.dedent(
        """
        import os, signal, sys, time
        import piecewise

        piecewise.Model.fit([[0, 0], [4, 0], [0, 3]], [[1, 1], [5, 1], [1, 4]]).save(sys.argv[1])
        os.kill(os.getpid(), signal.SIGTERM)
        time.sleep(30)
        """
    )
    done = subprocess.run([sys.executable, "-c", script, str(tmp_path / "m.pwm")], capture_output=True, timeout=60)
    assert done.returncode == -signal.SIGTERM, done.stderr
