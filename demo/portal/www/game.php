<!DOCTYPE html>
<html lang="zh-CN">
<head><meta charset="utf-8"><title>星海战记 - Velmora</title></head>
<body style="background:#0b1020;color:#cfe;font-family:sans-serif">
<h1>星海战记</h1>
<p>A game page. With <code>is_client=1</code> in its address the client shows it maximised.</p>
<p><a href="/pc.php" style="color:#ffd479">返回大厅</a></p>
</body>
</html>
