<!DOCTYPE html>
<html lang="zh-CN">
<head><meta charset="utf-8"><title>登录</title></head>
<body style="font-family:sans-serif"><h2>微信登录回调</h2><p>index.php?m=Login&amp;a=weixin returns here.</p></body>
</html>
